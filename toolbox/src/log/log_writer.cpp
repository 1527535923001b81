#include "log/log_writer.h"

#include "toolbox/own_file.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace toolbox::log {

namespace {

// An entry ("type:", "time:", "Position:" with the file and line, the content lines, a rule of '=') as
// one line for a terminal: the content, then where it was logged.
QString oneLine(const QString& entry)
{
    const QStringList lines = entry.split(QLatin1Char('\n'));
    const QStringList position = lines.value(2).split(QLatin1Char('\t'));
    QStringList content;
    for (int i = 3; i < lines.size() && !lines.at(i).startsWith(QLatin1String("=====")); ++i)
        content << lines.at(i);
    return content.join(QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '))
        + QStringLiteral(" (%1:%2)").arg(QFileInfo(position.value(1)).fileName(), position.value(2));
}

} // namespace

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
    // The log holds what the merchants' pages send: readable by the user only, from the moment the
    // file exists, and a log left by an earlier version is narrowed too. A link or another account's file
    // in its place is refused: the log would write wherever it pointed.
    const int fd = openOwnFile(file_.fileName(), O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0)
        return false;
    // No text mode: the entry's LF and CR LF reach the file as they are.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0
        || !file_.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    stream_.setDevice(&file_);
    return true;
}

void LogWriter::write(const QString& entry, Echo echo)
{
    if (!file_.isOpen())
        return;
    stream_ << entry << "\r\n";
    stream_.flush();
    // A failed write (a full disk) leaves the stream refusing every later write while it keeps the
    // texts in memory; start afresh so the log goes on once there is room again.
    if (stream_.status() != QTextStream::Ok)
        stream_.resetStatus();
    // Warnings and errors are what a terminal shows by default, one line each; every other entry goes
    // to the debug output as it stands.
    if (echo == Echo::ByType
        && (entry.startsWith(QLatin1String("type:\twarning\n"))
            || entry.startsWith(QLatin1String("type:\terror\n"))))
        qWarning().noquote() << oneLine(entry);
    else
        qDebug().noquote() << entry + QStringLiteral("\r\n");
}

void LogWriter::close()
{
    stream_.flush();
    stream_.setDevice(nullptr);
    file_.close();
}

} // namespace toolbox::log
