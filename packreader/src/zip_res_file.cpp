#include "zip_res_file.h"

#include <QByteArray>

namespace resource {

ZipResFile::ZipResFile(const QString& name, common::RefPtr<ZipArchive> archive)
    : entryName(name)
    , archive(std::move(archive))
    , entry(nullptr, &zip_fclose)
{
    zip_stat_init(&entryInfo);
}

ZipResFile::~ZipResFile()
{
    close();
}

bool ZipResFile::open()
{
    if (!archive || !archive->isOpen())
        return false;
    std::lock_guard<std::mutex> guard(archive->lock);
    closeLocked();
    zip_stat_t info;
    zip_stat_init(&info);
    const QByteArray encoded = entryName.toUtf8();
    if (zip_stat(archive->get(), encoded.constData(), 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE)
        || info.size == 0)
        return false;
    entry.reset(zip_fopen_index(archive->get(), info.index, 0));
    if (!entry)
        return false;
    entryInfo = info;
    return true;
}

void ZipResFile::close()
{
    if (!archive)
        return;
    std::lock_guard<std::mutex> guard(archive->lock);
    closeLocked();
}

void ZipResFile::closeLocked()
{
    entry.reset();
    zip_stat_init(&entryInfo);
}

QString ZipResFile::name()
{
    return entryName;
}

qint64 ZipResFile::size()
{
    if (!archive)
        return 0;
    std::lock_guard<std::mutex> guard(archive->lock);
    return entry ? static_cast<qint64>(entryInfo.size) : 0;
}

int ZipResFile::read(char* buffer, int length)
{
    if (!archive)
        return 0;
    std::lock_guard<std::mutex> guard(archive->lock);
    return readLocked(buffer, length);
}

int ZipResFile::readLocked(char* buffer, int length)
{
    if (!entry || length <= 0)
        return 0;
    return static_cast<int>(zip_fread(entry.get(), buffer, static_cast<zip_uint64_t>(length)));
}

QString ZipResFile::readAll()
{
    if (!archive)
        return QString();
    std::lock_guard<std::mutex> guard(archive->lock);
    if (!entry)
        return QString();
    QByteArray bytes(static_cast<int>(entryInfo.size), '\0');
    int filled = 0;
    while (filled < bytes.size()) {
        const int n = readLocked(bytes.data() + filled, bytes.size() - filled);
        if (n < 0)
            return QString();
        if (n == 0)
            break;
        filled += n;
    }
    bytes.truncate(filled);
    return QString::fromUtf8(bytes.constData());
}

} // namespace resource
