#include "toolbox/own_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace toolbox {
namespace {

// A file of more than one name is refused too: written or emptied under this name, it would be under
// its others, wherever they stand.
bool isOwnRegularFile(const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && status.st_nlink == 1;
}

bool writeAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

bool copyAll(int from, int to)
{
    if (::lseek(from, 0, SEEK_SET) != 0)
        return false;
    char buffer[64 * 1024];
    while (true) {
        const ssize_t count = ::read(from, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count == 0;
        if (!writeAll(to, buffer, count))
            return false;
    }
}

} // namespace

int openOwnFile(const QString& path, int flags)
{
    // Not blocking: a FIFO in the file's place would hold the open until someone reads it.
    const int fd = ::open(
        QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return -1;
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0 || !isOwnRegularFile(status)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool isOwnFile(const QString& path)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && isOwnRegularFile(status);
}

bool copyToNewFile(int from, const QString& to)
{
    const QByteArray path = QFile::encodeName(to);
    // O_EXCL: neither a file nor a link put there beforehand is written through.
    const int target
        = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (target < 0)
        return false;
    const bool copied = copyAll(from, target);
    if (::close(target) != 0 || !copied) {
        ::unlink(path.constData());
        return false;
    }
    return true;
}

} // namespace toolbox
