#include "log/log_writer.h"

#include "toolbox/own_file.h"

#include <QByteArray>
#include <QDebug>
#include <QStringList>

#include <cerrno>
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
        + QStringLiteral(" (%1:%2)").arg(position.value(1).section(QLatin1Char('/'), -1), position.value(2));
}

} // namespace

LogWriter::LogWriter(const QString& path)
    : path_(path)
{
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
    const int fd = openOwnFile(path_, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0)
        return false;
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void LogWriter::write(const QString& entry, Echo echo)
{
    if (fd_ < 0)
        return;
    // The entry's LF and CR LF reach the file as they are.
    const QByteArray bytes = entry.toUtf8() + "\r\n";
    // A failed write (a full disk) loses this entry only: the next one is tried afresh, so the log goes on
    // once there is room again.
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t count = ::write(fd_, bytes.constData() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += count;
    }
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
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace toolbox::log
