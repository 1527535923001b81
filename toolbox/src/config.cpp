/*
 * Maps a table of four 32-bit ports, shared by this user's programs, from a file in the private
 * runtime folder, and serves it through the single Config that get creates. mapTable creates the
 * file with the default ports when it is missing, and it logs and refuses a file that fails
 * unsafeTable's checks. Without a mapping, port gives the defaults and setPort does nothing.
 */
#include "toolbox/config.h"

#include "toolbox/log/normal_log.h"

#include <hostos/runtime_folder.h>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace toolbox {
namespace {

const std::int32_t kDefaultPorts[] = { 6555, 6556, 6557, 6558 };
// The table's size in bytes is four words of four bytes, 16, which is both the required file size
// and the mapping length.
constexpr std::size_t kTableSize = sizeof kDefaultPorts;
const char kTableName[] = "Dumel_Kivra_PORT_LIST";

static_assert(sizeof(std::atomic<std::int32_t>) == sizeof(std::int32_t)
        && std::atomic<std::int32_t>::is_always_lock_free,
    "the shared table's words are plain aligned 32-bit words");

void refuse(const QByteArray& path, const char* reason)
{
    log::NormalLog(QStringLiteral("error"), QStringLiteral(__FILE__), __LINE__)
        << QStringLiteral("port table refused:") << QFile::decodeName(path) << QString::fromLatin1(reason);
}

// A complete table with the defaults appears under its name in one step (link fails when the name is
// taken), so two programs starting together can't both write the defaults over ports the agent stored in
// between, and nobody maps a table shorter than its four words.
void createWithDefaults(const QByteArray& path)
{
    // mkostemp replaces XXXXXX with a unique name and creates that file exclusively.
    QByteArray temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return;
    const bool written
        = fchmod(fd, 0600) == 0 && write(fd, kDefaultPorts, kTableSize) == static_cast<ssize_t>(kTableSize);
    close(fd);
    if (written)
        link(temporary.constData(), path.constData());
    // Drops the temporary name: if link succeeded, the table keeps its own name, and otherwise the
    // file is gone.
    unlink(temporary.constData());
}

// The reason not to use the open table file, or null.
const char* unsafeTable(int fd)
{
    struct stat info
    {
    };
    if (fstat(fd, &info) != 0)
        return "cannot be examined";
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    if (info.st_uid != geteuid())
        return "owned by another user";
    // The mode must be exactly 0600, the mode that createWithDefaults gives its file.
    if ((info.st_mode & 07777) != 0600)
        return "readable or writable by others";
    if (info.st_size != static_cast<off_t>(kTableSize))
        return "not a port table";
    return nullptr;
}

std::atomic<std::int32_t>* mapTable()
{
    const QString folder = hostos::privateRuntimeFolder();
    if (folder.isEmpty()) {
        refuse(QByteArray(), "no private runtime folder");
        return nullptr;
    }
    const QByteArray path = QFile::encodeName(folder) + '/' + kTableName;
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_NONBLOCK keeps open from waiting on
    // a FIFO, which unsafeTable then rejects.
    int fd = open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
        createWithDefaults(path);
        // Opens again whether this program's link or another program's created the file.
        fd = open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd < 0) {
        refuse(path, errno == ELOOP ? "a symbolic link" : "cannot be opened");
        return nullptr;
    }
    if (const char* reason = unsafeTable(fd)) {
        refuse(path, reason);
        close(fd);
        return nullptr;
    }
    void* table = mmap(nullptr, kTableSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid once the descriptor is closed.
    close(fd);
    if (table == MAP_FAILED) {
        refuse(path, "cannot be mapped");
        return nullptr;
    }
    return static_cast<std::atomic<std::int32_t>*>(table);
}

} // namespace

Config* Config::get()
{
    static Config config;
    return &config;
}

Config::Config()
    : words_(mapTable())
{
}

Config::~Config()
{
    if (words_)
        munmap(words_, kTableSize);
}

int Config::port(Slot slot) const
{
    if (!words_)
        return kDefaultPorts[slot];
    const int port = words_[slot].load(std::memory_order_relaxed);
    // Slot must index one of the four words, and a stored 0 means unset: slot 1 holding 0 reads as
    // 6556.
    return port != 0 ? port : kDefaultPorts[slot];
}

void Config::setPort(Slot slot, int port)
{
    if (words_)
        words_[slot].store(port, std::memory_order_relaxed);
}

QString Config::version() const
{
    return QStringLiteral("4.2.3");
}

} // namespace toolbox
