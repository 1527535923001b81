#pragma once

#include <QString>

namespace testsupport {

// Why tests that need the private CUPS server must skip: empty when CUPS_SERVER names one.
QString cupsServerMissingReason();

// A raw CUPS queue with a unique name on the server of CUPS_SERVER, sending every job unchanged to
// `deviceUri` (such as LoopbackPrinter::deviceUri()). Added with lpadmin on construction, deleted,
// with its jobs, on destruction. Use from one thread.
class RawPrintQueue
{
public:
    explicit RawPrintQueue(const QString& deviceUri);
    // A queue of a given name, for tests that need queues in a known name order. The name must be one
    // that no other test uses at the same time.
    RawPrintQueue(const QString& deviceUri, const QString& name);
    ~RawPrintQueue();
    RawPrintQueue(const RawPrintQueue&) = delete;
    RawPrintQueue& operator=(const RawPrintQueue&) = delete;

    bool isReady() const;
    // Makes the queue refuse new jobs, as a printer an administrator took out of service.
    bool rejectJobs();
    // lpadmin's complaint when the queue could not be added.
    const QString& error() const;
    const QString& name() const;

    // A queue name that no queue of this process has, for tests of unknown queues.
    static QString uniqueName();

private:
    QString name_;
    QString error_;
    bool ready_ = false;
};

} // namespace testsupport
