/*
 * Reads named entries from a resource pack and opens the pack again whenever the file at its path
 * is a different one. identityOf() turns a file's stat fields into a FileIdentity. read() compares
 * that identity with the one recorded when the loader was made, builds a new ResLoader on any
 * difference, and then copies the whole entry into a buffer. setPackPath() drops the loader, so
 * the next read opens the new path.
 */
#include "resources/resource_pack.h"

#include <packreader/res_file_if.h>
#include <packreader/res_loader.h>
#include <toolbox/kivra_path_info.h>

#include <QFile>

#include <sys/stat.h>

namespace kivra_agent {

bool ResourcePack::FileIdentity::operator==(const FileIdentity& other) const
{
    return device == other.device && inode == other.inode && size == other.size
        && modifiedNs == other.modifiedNs;
}

ResourcePack::ResourcePack(const QString& packPath)
    : packPath_(packPath)
{
}

ResourcePack::~ResourcePack() = default;

ResourcePack& ResourcePack::agentPack()
{
    // Built on the first call, with the path the path info gives at that moment; later calls
    // return the same object.
    static ResourcePack pack(toolbox::kivraPathInfo()->sorbanePakPath());
    return pack;
}

void ResourcePack::setPackPath(const QString& packPath)
{
    std::lock_guard<std::mutex> lock(packMutex_);
    packPath_ = packPath;
    openedIdentity_.reset();
    loader_.reset();
}

QString ResourcePack::packPath() const
{
    std::lock_guard<std::mutex> lock(packMutex_);
    return packPath_;
}

std::optional<ResourcePack::FileIdentity> ResourcePack::identityOf(const QString& path)
{
    struct stat status
    {
    };
    // An empty path, a failed stat or anything but a regular file, such as a directory, gives no
    // identity.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0
        || !S_ISREG(status.st_mode))
        return std::nullopt;
    FileIdentity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modifiedNs
        = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
    return identity;
}

std::optional<QByteArray> ResourcePack::read(const QString& name)
{
    std::lock_guard<std::mutex> lock(packMutex_);
    const std::optional<FileIdentity> identity = identityOf(packPath_);
    if (!identity) {
        // Gone for now; the next request looks again.
        openedIdentity_.reset();
        loader_.reset();
        return std::nullopt;
    }
    // A file put in by rename differs at least in inode, so it is opened afresh; an unchanged file
    // keeps the loader it has.
    if (!loader_ || !openedIdentity_ || !(*openedIdentity_ == *identity)) {
        loader_ = std::make_unique<resource::ResLoader>(packPath_);
        openedIdentity_ = identity;
    }

    const common::RefPtr<resource::ResFileIF> entry = loader_->getFile(name);
    if (!entry || !entry->open())
        return std::nullopt;
    // The size is the pack's word: nothing is allocated for more than the reader would hand out.
    const qint64 size = entry->size();
    std::optional<QByteArray> bytes;
    if (size > 0 && size <= resource::maxEntrySize) {
        QByteArray buffer(static_cast<int>(size), Qt::Uninitialized);
        int filled = 0;
        // A read may hand back less than was asked for. The loop goes on until the buffer is full
        // or a read returns nothing, and a short total leaves bytes empty.
        while (filled < buffer.size()) {
            const int got = entry->read(buffer.data() + filled, buffer.size() - filled);
            if (got <= 0)
                break;
            filled += got;
        }
        if (filled == buffer.size())
            bytes = std::move(buffer);
    }
    // Closed after any successful open, whether or not the bytes were kept.
    entry->close();
    return bytes;
}

} // namespace kivra_agent
