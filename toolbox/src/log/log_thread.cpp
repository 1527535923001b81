/*
 * Runs a log writer on its own thread. Callers on any thread queue entries under a mutex; the
 * thread wakes, swaps out the whole queue and writes each entry outside the lock. start launches
 * the thread only once the writer has opened. stop sets the stopping flag, wakes the thread, waits
 * for it to write what was queued, then closes the writer.
 */
#include "log/log_thread.h"

#include <QDebug>
#include <QMutexLocker>

namespace toolbox::log {

LogThread::LogThread()
    : thread_(QThread::create([this] { run(); }))
{
    // Both are emitted on the log thread itself.
    connect(thread_.get(), &QThread::started, this, &LogThread::threadStarted, Qt::DirectConnection);
    connect(thread_.get(), &QThread::finished, this, &LogThread::threadEnd, Qt::DirectConnection);
}

LogThread::~LogThread()
{
    if (thread_->isRunning())
        stop();
}

bool LogThread::start(const QString& path)
{
    // A second start returns false while a writer exists, even one that failed to open.
    if (writer_)
        return false;
    writer_ = std::make_unique<LogWriter>(path);
    if (!writer_->open()) {
        // This log never starts now: keep nothing more in memory for it.
        const QMutexLocker lock(&queueMutex_);
        stopping_ = true;
        queue_.clear();
        return false;
    }
    thread_->start(QThread::InheritPriority);
    return true;
}

void LogThread::stop()
{
    {
        const QMutexLocker lock(&queueMutex_);
        stopping_ = true;
        queueChanged_.wakeAll();
    }
    thread_->wait();
    writer_->close();
}

void LogThread::log(const QString& content, Echo echo)
{
    const QMutexLocker lock(&queueMutex_);
    // After stop or a failed open, new entries are dropped.
    if (stopping_)
        return;
    queue_.append({ content, echo });
    queueChanged_.wakeAll();
}

void LogThread::run()
{
    for (;;) {
        QVector<Entry> batch;
        bool stopping = false;
        {
            QMutexLocker lock(&queueMutex_);
            while (queue_.isEmpty() && !stopping_)
                queueChanged_.wait(&queueMutex_);
            // The swap empties the queue under the lock, so callers of log are not blocked while
            // the batch is written.
            batch.swap(queue_);
            stopping = stopping_;
        }
        for (const Entry& entry : batch)
            writer_->write(entry.text, entry.echo);
        // The batch taken together with the stopping flag is written before returning, so nothing
        // queued before stop is lost.
        if (stopping)
            return;
    }
}

void LogThread::threadStarted()
{
    qDebug() << "log thread start...";
}

void LogThread::threadEnd()
{
    qDebug() << "log thread stop...";
}

} // namespace toolbox::log
