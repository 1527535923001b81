#pragma once

#include "toolbox/log/logger.h"

#include <QString>

namespace toolbox::log {

// Appends entries to the log file as UTF-8 without a byte-order mark, each followed by CR LF.
// Opened by the thread that starts the log, then used only by the log thread.
//
// The bytes go to the file's descriptor as they are: a process that ends without stopping its log has
// its last entries written while its statics are destroyed, Qt's text codecs among them, so nothing on
// the way to the file may lean on those.
class LogWriter
{
public:
    explicit LogWriter(const QString& path);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    bool open();
    // Also echoes the entry to the debug output as the echo says.
    void write(const QString& entry, Echo echo);
    void close();

private:
    QString path_;
    int fd_ = -1;
};

} // namespace toolbox::log
