#include "toolbox/log/logger.h"

#include "log/log_thread.h"
#include "log/value_text.h"

#include <QDateTime>
#include <QtGlobal>

namespace toolbox::log {

Logger::Logger()
    : logThread_(std::make_unique<LogThread>())
{
    // Qt makes its message pattern at the first message it formats, and destroys it at exit in the
    // reverse order of the statics: made here, before the logger is, it is destroyed only after the
    // logger's end has joined the log thread, which otherwise could still be echoing an entry through it
    // while it goes (a process that ends without stopping its log).
    qFormatLogMessage(QtDebugMsg, QMessageLogContext(), QString());
}

Logger::~Logger()
{
    stopWork();
}

Logger* Logger::get()
{
    static Logger logger;
    return &logger;
}

void Logger::log(
    const QString& type, const QVariant& content, const QString& sourceFile, const QString& line, Echo echo)
{
    if (!types_.contains(type))
        return;
    const QString entry = QStringLiteral("type:\t") + type + QLatin1Char('\n') + QStringLiteral("time:\t")
        + QDateTime::currentDateTime().toString(QStringLiteral("MM-dd HH:mm:ss.zzz")) + QLatin1Char('\n')
        + QStringLiteral("Position:\t%1\t%2").arg(sourceFile, line) + QLatin1Char('\n')
        + boundedText(valueText(content), kEntryTextChars) + QLatin1Char('\n') + QString(44, QLatin1Char('='))
        + QStringLiteral("\n\n");
    emit log(entry);
    // The log thread queues entries itself, so they need no event loop of either thread to get there.
    logThread_->log(entry, echo);
}

bool Logger::startWork(const QString& path)
{
    if (logThread_->isRunning() || logThread_->hasWriter())
        return false;
    return logThread_->start(path);
}

bool Logger::stopWork()
{
    if (!logThread_->isRunning())
        return false;
    logThread_->stop();
    return true;
}

} // namespace toolbox::log
