#include "log/log_writer.h"

#include "toolbox/own_file.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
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

// Why the file at `path` cannot be the log, for the terminal; `openError` is what opening it said.
QString refusal(const QString& path, int openError)
{
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QString::fromLocal8Bit(std::strerror(openError));
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("it is not a regular file");
    if (status.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another account");
    if (status.st_nlink > 1)
        return QStringLiteral("it is a hard link, a file with %1 names").arg(status.st_nlink);
    return QString::fromLocal8Bit(std::strerror(openError));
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
    // file exists, and a log left by an earlier version is narrowed too. A link (symbolic or hard) or
    // another account's file in its place is refused: the log would write wherever it pointed, and narrow
    // that file. The program goes on without a log, and says so on the terminal.
    const int fd = openOwnFile(path_, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0) {
        const int openError = errno;
        qWarning().noquote() << QStringLiteral("no log is written: the log file %1 is refused, %2")
                                    .arg(QFileInfo(path_).absoluteFilePath(), refusal(path_, openError));
        return false;
    }
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        const int chmodError = errno;
        ::close(fd);
        qWarning().noquote() << QStringLiteral("no log is written: the log file %1 could not be made "
                                               "readable by this user only, %2")
                                    .arg(QFileInfo(path_).absoluteFilePath(),
                                        QString::fromLocal8Bit(std::strerror(chmodError)));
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
