/*
 * Keeps a fixed-size random secret in a file in the user's private runtime folder and reads it
 * back. CreateOrKeep keeps a file that passes readSecretFile's checks. Otherwise it writes fresh
 * getrandom bytes to a temporary file, renames that file over the path, and reads it back to
 * confirm. Read returns the secret, or an empty string when the folder or the file fails. The path
 * is worked out once per process and shared by both.
 */
#include "postway/bus_authentication.h"

#include <hostos/runtime_folder.h>

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PostwayNameSpace {
namespace {

const char kFileName[] = "bus_secret";

std::string findSecretPath()
{
    const QString folder = hostos::privateRuntimeFolder();
    if (folder.isEmpty())
        return std::string();
    return (QFile::encodeName(folder) + '/' + kFileName).toStdString();
}

// Every call of a client reads the secret: the folder is looked up and checked once per process.
const std::string& secretPath()
{
    static const std::string path = findSecretPath();
    return path;
}

bool readExactly(int fd, char* buffer, std::size_t size)
{
    while (size > 0) {
        const ssize_t count = read(fd, buffer, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        buffer += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

bool writeExactly(int fd, const char* buffer, std::size_t size)
{
    while (size > 0) {
        const ssize_t count = write(fd, buffer, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        buffer += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// Another account's file, or one others may read, is no secret.
std::string readSecretFile(const std::string& path)
{
    // O_NOFOLLOW refuses a symbolic link at the path; O_NONBLOCK keeps open from stalling on a
    // FIFO placed there, which the S_ISREG check then rejects.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::string();
    struct stat info
    {
    };
    std::string secret(BusSecret::kSize, '\0');
    // The 07777 mask also counts setuid, setgid and sticky bits, so only exactly 0600 passes; a
    // file shorter or longer than kSize counts as no secret.
    const bool valid = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()
        && (info.st_mode & 07777) == 0600 && info.st_size == static_cast<off_t>(BusSecret::kSize)
        && readExactly(fd, secret.data(), secret.size());
    close(fd);
    return valid ? secret : std::string();
}

bool randomBytes(char* buffer, std::size_t size)
{
    while (size > 0) {
        // getrandom may return fewer bytes than asked, so the loop carries on from where it
        // stopped and retries after a signal.
        const ssize_t count = getrandom(buffer, size, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        buffer += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// Written beside the file and renamed over it, so that no program ever reads half a secret.
bool writeNewSecret(const std::string& path)
{
    std::string temporary = path + ".XXXXXX";
    // The six X's become a unique name in the same folder, so the later rename stays on one file
    // system and replaces the file in one step.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    char secret[BusSecret::kSize];
    bool written = fchmod(fd, 0600) == 0 && randomBytes(secret, sizeof secret)
        && writeExactly(fd, secret, sizeof secret) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    // On any failure the temporary file is removed and the file already at the path is left
    // untouched.
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

bool BusSecret::CreateOrKeep()
{
    const std::string path = secretPath();
    if (path.empty())
        return false;
    if (!readSecretFile(path).empty())
        return true;
    // Reading back confirms the renamed file passes the same checks that every reader applies.
    return writeNewSecret(path) && !readSecretFile(path).empty();
}

std::string BusSecret::Read()
{
    const std::string path = secretPath();
    return path.empty() ? std::string() : readSecretFile(path);
}

} // namespace PostwayNameSpace
