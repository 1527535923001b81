#pragma once

#include "toolbox/log/logger_type_manager.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

namespace toolbox::log {

class LogThread;

// How an entry shows in the debug output besides the log file. By type: warnings and errors as one
// warning line each, which a terminal shows (console_echo.h), every other entry as debug output. A
// page's refused call is the page's matter, not the technician's: its entry goes to the debug output
// only, whatever its type.
enum class Echo { ByType, DebugOnly };

// The process's log: formats entries of enabled types and hands them, in order, to one log thread that
// appends them to the log file. Programs use the one instance of get(); tests may make their own.
class Logger : public QObject
{
    Q_OBJECT

public:
    Logger();
    ~Logger() override;

    static Logger* get();

    // Any thread. Does nothing for a type that is not enabled. Of a content longer than 32,768 characters
    // the entry keeps the start and the length, as NormalLog keeps each of its texts.
    void log(const QString& type, const QVariant& content, const QString& sourceFile, const QString& line,
        Echo echo = Echo::ByType);

    LoggerTypeManager& loggerTypeManager() { return types_; }

    // Opens the file for appending and starts the log thread. False when the log runs or ran before,
    // or when the file can't be opened or is not this user's own regular file of one name (a symbolic or
    // hard link, another account's file: toolbox::openOwnFile); then the terminal (standard error) is told
    // why, once, and the program goes on without a log. Entries logged before are written once it runs.
    bool startWork(const QString& path);
    // Writes every entry logged before the call, ends the log thread and closes the file; false when the
    // log does not run. Entries logged afterwards are dropped. Call from the thread that started the log.
    bool stopWork();

signals:
    void log(const QString& content);

private:
    LoggerTypeManager types_;
    std::unique_ptr<LogThread> logThread_;
};

} // namespace toolbox::log
