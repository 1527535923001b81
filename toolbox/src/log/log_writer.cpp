#include "log/log_writer.h"

#include <QDebug>

namespace toolbox::log {

LogWriter::LogWriter(const QString& path)
    : file_(path)
{
    stream_.setCodec("UTF-8");
    stream_.setGenerateByteOrderMark(false);
}

LogWriter::~LogWriter()
{
    close();
}

bool LogWriter::open()
{
    // No text mode: the entry's LF and CR LF reach the file as they are.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    stream_.setDevice(&file_);
    return true;
}

void LogWriter::write(const QString& entry)
{
    if (!file_.isOpen())
        return;
    stream_ << entry << "\r\n";
    stream_.flush();
    // A failed write (a full disk) leaves the stream refusing every later write while it keeps the
    // texts in memory; start afresh so the log goes on once there is room again.
    if (stream_.status() != QTextStream::Ok)
        stream_.resetStatus();
    qDebug().noquote() << entry + QStringLiteral("\r\n");
}

void LogWriter::close()
{
    stream_.flush();
    stream_.setDevice(nullptr);
    file_.close();
}

} // namespace toolbox::log
