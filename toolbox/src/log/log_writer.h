#pragma once

#include "toolbox/log/logger.h"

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
    // Also echoes the entry to the debug output as the echo says.
    void write(const QString& entry, Echo echo);
    void close();

private:
    QFile file_;
    QTextStream stream_;
};

} // namespace toolbox::log
