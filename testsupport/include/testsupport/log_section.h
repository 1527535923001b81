#pragma once

#include <QString>

namespace testsupport {

// The entries the process's log wrote between two points of a test: a test marks where its part begins.
// The log (toolbox::log::Logger) must be started on `logPath` with "message" entries enabled before the
// object is made.
class LogSection
{
public:
    // Marks the beginning.
    explicit LogSection(const QString& logPath);
    // The entries written since the beginning, once the log thread has written them all (bounded wait);
    // empty when it did not in time.
    QString text() const;

private:
    QString logPath_;
    QString begin_;
};

} // namespace testsupport
