#pragma once

#include "log/log_writer.h"
#include "toolbox/log/logger.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <memory>

namespace toolbox::log {

// The log's own thread. Entries handed to log() from any thread wait in a queue, in the order they
// arrived, and the thread writes them. The queue is ours rather than the thread's event loop, so the
// log also runs before (or without) an application object, and stopping it writes exactly what was
// queued before. start() and stop() are called by the thread that owns the logger.
class LogThread : public QObject
{
    Q_OBJECT

public:
    LogThread();
    ~LogThread() override;

    bool isRunning() const { return thread_->isRunning(); }
    bool hasWriter() const { return writer_ != nullptr; }

    // Makes the writer (once for good), opens the file and starts the thread with the caller's priority.
    bool start(const QString& path);
    // Lets the thread write every entry queued before the call, ends it and closes the file.
    void stop();

    // Any thread. Dropped once the log has stopped.
    void log(const QString& content, Echo echo);

public slots:
    void threadStarted();
    void threadEnd();

private:
    void run();

    std::unique_ptr<QThread> thread_;
    std::unique_ptr<LogWriter> writer_;
    QMutex queueMutex_;
    QWaitCondition queueChanged_;
    struct Entry
    {
        QString text;
        Echo echo;
    };
    QVector<Entry> queue_;
    bool stopping_ = false;
};

} // namespace toolbox::log
