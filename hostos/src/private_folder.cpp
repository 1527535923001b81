#include "hostos/private_folder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostos {
namespace {

QString describe(const QString& folder, const char* problem)
{
    return folder + QStringLiteral(": ") + QString::fromUtf8(problem);
}

// Closes the descriptor when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }

private:
    const int fd_;
};

} // namespace

QString whyNotPrivateFolder(const QString& folder)
{
    // Checked and narrowed through one descriptor of the folder itself: a link swapped in for it between
    // the check and the narrowing would otherwise have its target narrowed, or pass the check.
    const Descriptor opened(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened.get() < 0)
        return describe(folder, errno == ELOOP || errno == ENOTDIR ? "not a folder" : std::strerror(errno));
    struct stat info
    {
    };
    if (::fstat(opened.get(), &info) != 0)
        return describe(folder, std::strerror(errno));
    if (info.st_uid != ::geteuid())
        return describe(folder, "owned by another account");
    if ((info.st_mode & 0077) != 0 && ::fchmod(opened.get(), 0700) != 0)
        return describe(folder, "other accounts may enter it and it cannot be narrowed");
    return QString();
}

QString whyNotMadePrivateFolder(const QString& folder)
{
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return describe(folder, std::strerror(errno));
    return whyNotPrivateFolder(folder);
}

} // namespace hostos
