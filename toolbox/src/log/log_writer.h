#pragma once

#include <QFile>
#include <QString>
#include <QTextStream>

namespace toolbox::log {

// Appends entries to the log file as UTF-8 without a byte-order mark, each followed by CR LF.
// Opened by the thread that starts the log, then used only by the log thread.
class LogWriter
{
public:
    explicit LogWriter(const QString& path);
    ~LogWriter();

    bool open();
    void write(const QString& entry);
    void close();

private:
    QFile file_;
    QTextStream stream_;
};

} // namespace toolbox::log
