/*
 * Reads one entry through a shared ZipArchive. Each public call takes the archive's lock and
 * passes the work to a Locked helper, so readAll can loop over readLocked without locking again.
 * open records the entry's declared size; readLocked counts the inflated bytes against it, and
 * after one refusal it returns -1 until the entry is closed.
 */
#include "zip_res_file.h"

#include <QByteArray>
#include <QDebug>

#include <algorithm>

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
    // Closing takes the archive's lock, so a reader must not be destroyed while its thread holds
    // that lock.
    close();
}

bool ZipResFile::open()
{
    if (!archive || !archive->isOpen())
        return false;
    std::lock_guard<std::mutex> guard(archive->lock);
    // Reopening first drops the earlier stream and resets the byte count and the refusal, so each
    // open starts from byte 0.
    closeLocked();
    zip_stat_t info;
    zip_stat_init(&info);
    const QByteArray encoded = entryName.toUtf8();
    if (zip_stat(archive->get(), encoded.constData(), 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE)
        || info.size == 0)
        return false;
    // Opening by the stat's index avoids a second lookup by name.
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
    inflated = 0;
    refused = false;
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
    if (refused)
        return -1;
    // Checked on every call, so even a caller that streams with read() never gets bytes of an
    // entry declared above the limit.
    if (entryInfo.size > static_cast<zip_uint64_t>(maxEntrySize))
        return refuse("declares more than the largest entry a pack may hold");
    // One byte more than the declared rest is asked for, so that data inflating past the declared
    // size shows at once instead of filling whatever the caller reads next.
    const zip_uint64_t left = entryInfo.size - inflated;
    // For example, with 100 bytes declared, 90 inflated and a 65536-byte buffer: left is 10 and
    // wanted is 11, so if zip_fread returns 11, the entry is refused below.
    const zip_uint64_t wanted = std::min(static_cast<zip_uint64_t>(length), left + 1);
    const zip_int64_t n = zip_fread(entry.get(), buffer, wanted);
    if (n < 0)
        return -1;
    if (static_cast<zip_uint64_t>(n) > left)
        return refuse("inflates past its declared size");
    inflated += static_cast<zip_uint64_t>(n);
    return static_cast<int>(n);
}

int ZipResFile::refuse(const char* reason)
{
    if (!refused)
        qWarning().noquote() << QStringLiteral("resource pack entry \"%1\" of %2 bytes refused: %3")
                                    .arg(entryName)
                                    .arg(entryInfo.size)
                                    .arg(QLatin1String(reason));
    // The flag makes the warning appear once per open, and later reads return -1 at once.
    refused = true;
    return -1;
}

QString ZipResFile::readAll()
{
    if (!archive)
        return QString();
    std::lock_guard<std::mutex> guard(archive->lock);
    if (!entry)
        return QString();
    // Read in chunks, so that nothing is allocated on the entry's word before its bytes are seen;
    // readLocked refuses an entry too large, declared or inflated.
    QByteArray bytes;
    // The 64 KiB chunk is on the stack, so each pass appends only the bytes actually inflated.
    char chunk[64 * 1024];
    for (;;) {
        const int n = readLocked(chunk, sizeof(chunk));
        if (n < 0)
            return QString();
        if (n == 0)
            break;
        bytes.append(chunk, n);
    }
    // The const char* overload of fromUtf8 stops at the first NUL, so the text ends there.
    return QString::fromUtf8(bytes.constData());
}

} // namespace resource
