/*
 * Detects a single running instance through lock files in the private runtime folder.
 * createSingletonMutex opens or creates <name>.lock and takes an exclusive open-file-description
 * write lock on the whole file. The handle it returns owns the descriptor, so the lock lasts until
 * the handle is closed, moved from or destroyed. The two query calls probe with F_OFD_GETLK from a
 * fresh descriptor, which also sees a lock held by the calling process. A name that is not plain
 * makes creation fail and both queries report no instance.
 */
#include "hostos/win/singleton_mutex.h"

#include "hostos/runtime_folder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostos::win {
namespace {

const char kLockFileSuffix[] = ".lock";

bool isPlainName(const QString& name)
{
    // Refuses names that would leave the folder or be cut short: the empty name, "." and "..", any
    // slash, and an embedded NUL.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QByteArray lockFilePath(const QString& name)
{
    if (!isPlainName(name))
        return QByteArray();
    const QString folder = privateRuntimeFolder();
    if (folder.isEmpty())
        return QByteArray();
    // For example, the name "agent" gives <folder>/agent.lock, with both parts in the local
    // file-name encoding.
    return QFile::encodeName(folder) + '/' + QFile::encodeName(name) + kLockFileSuffix;
}

struct flock wholeFileWriteLock()
{
    struct flock lock
    {
    };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // Start 0 from SEEK_SET with length 0 covers the whole file, including bytes beyond its
    // current end.
    lock.l_len = 0;
    // Open-file-description lock requests require l_pid to be 0.
    lock.l_pid = 0;
    return lock;
}

// Whether another open file description holds the lock of the file. A missing file is free.
bool isLockHeld(const QByteArray& path)
{
    // O_NONBLOCK: opening something other than a lock file, such as a FIFO, must not wait.
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct flock lock = wholeFileWriteLock();
    // GETLK sets l_type to F_UNLCK when the write lock could be placed; any other type means a
    // conflicting holder, and a failing fcntl counts as not held.
    const bool held = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

} // namespace

SingletonMutexHandle::SingletonMutexHandle(int lockedFd)
    : fd_(lockedFd)
{
}

SingletonMutexHandle::~SingletonMutexHandle()
{
    close();
}

SingletonMutexHandle::SingletonMutexHandle(SingletonMutexHandle&& other) noexcept
    : fd_(other.fd_)
{
    // The moved-from handle gets -1 so that its destructor does not close the descriptor this
    // handle now owns.
    other.fd_ = -1;
}

SingletonMutexHandle& SingletonMutexHandle::operator=(SingletonMutexHandle&& other) noexcept
{
    // Without this check a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void SingletonMutexHandle::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

HANDLE createSingletonMutex(const QString& name)
{
    const QByteArray path = lockFilePath(name);
    if (path.isEmpty())
        return HANDLE();
    // O_NOFOLLOW refuses a symbolic link at the lock path, and mode 0600 limits a newly created
    // file to its owner.
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return HANDLE();
    // Open-file-description locks, unlike classic record locks, also conflict within one process.
    struct flock lock = wholeFileWriteLock();
    // F_OFD_SETLK does not wait: a lock held elsewhere makes it fail at once, and an empty handle
    // is returned.
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        return HANDLE();
    }
    return HANDLE(fd);
}

bool hasRunningInstance(const QString& name)
{
    const QByteArray path = lockFilePath(name);
    return !path.isEmpty() && isLockHeld(path);
}

bool hasRunningInstanceWithPrefix(const QString& namePrefix)
{
    if (!isPlainName(namePrefix))
        return false;
    const QByteArray folder = QFile::encodeName(privateRuntimeFolder());
    if (folder.isEmpty())
        return false;
    const QString suffix = QLatin1String(kLockFileSuffix);
    // Only regular files ending in .lock are listed; QDir::Hidden adds names that start with a
    // dot.
    const QStringList entries = QDir(QFile::decodeName(folder))
                                    .entryList({ QLatin1Char('*') + suffix }, QDir::Files | QDir::Hidden);
    for (const QString& entry : entries) {
        // The prefix is matched against the start of the whole entry name, so the prefix "agent"
        // matches agent-2.lock.
        if (entry.startsWith(namePrefix) && isLockHeld(folder + '/' + QFile::encodeName(entry)))
            return true;
    }
    return false;
}

void releaseSingletonMutex(HANDLE handle)
{
    handle.close();
}

} // namespace hostos::win
