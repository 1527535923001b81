#include "report_folder.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace faultcatch {
namespace {

const char kIndexName[] = "index_";
// Two programs crashing in the same millisecond must not share a dump: the later one moves on by a
// millisecond at a time.
constexpr int kNameAttempts = 100;

struct CivilTime
{
    long long year;
    unsigned month, day, hour, minute, second, millisecond;
};

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days), without the time
// zone database or its lock.
CivilTime civilTime(long long milliseconds)
{
    long long seconds = milliseconds / 1000;
    long long millisecond = milliseconds % 1000;
    if (millisecond < 0) {
        millisecond += 1000;
        --seconds;
    }
    long long days = seconds / 86400;
    long long secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<unsigned>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return { year, month, day, static_cast<unsigned>(secondOfDay / 3600),
        static_cast<unsigned>(secondOfDay % 3600 / 60), static_cast<unsigned>(secondOfDay % 60),
        static_cast<unsigned>(millisecond) };
}

bool copyText(char* target, std::size_t capacity, const std::string& text)
{
    if (text.empty() || text.size() >= capacity || text.find('\0') != std::string::npos)
        return false;
    std::memcpy(target, text.c_str(), text.size() + 1);
    return true;
}

void closeIfOpen(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

ReportFolder::~ReportFolder()
{
    close();
}

void ReportFolder::close()
{
    closeIfOpen(folderFd_);
    closeIfOpen(indexFd_);
    closeIfOpen(spareFds_[0]);
    closeIfOpen(spareFds_[1]);
}

bool ReportFolder::open(const std::string& folder, const std::string& dumpName)
{
    close();
    if (dumpName.find('/') != std::string::npos || !copyText(folder_, sizeof folder_, folder)
        || !copyText(dumpName_, sizeof dumpName_, dumpName))
        return false;
    // Dumps show where the program was: keep them from other local users, as the report index does.
    if (mkdir(folder_, 0700) != 0 && errno != EEXIST)
        return false;
    // The caller checked the folder: a link put in its place since is not followed.
    folderFd_ = ::open(folder_, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd_ < 0)
        return false;
    indexFd_ = openat(folderFd_, kIndexName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    for (int& spare : spareFds_)
        spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    const time_t now = time(nullptr);
    struct tm local
    {
    };
    utcOffsetSeconds_ = localtime_r(&now, &local) ? local.tm_gmtoff : 0;
    return true;
}

void ReportFolder::composeName(FixedText& name, long long millisecondsSinceEpoch) const
{
    const CivilTime time = civilTime(millisecondsSinceEpoch + utcOffsetSeconds_ * 1000LL);
    name.text(dumpName_).text("__").decimal(time.year).text("-").padded(time.month, 2).text("-");
    name.padded(time.day, 2).text("_").padded(time.hour, 2).text("-").padded(time.minute, 2).text("-");
    name.padded(time.second, 2).text(".").padded(time.millisecond, 3).text(".dmp");
}

int ReportFolder::createDump(FixedText& path)
{
    if (folderFd_ < 0)
        return -1;
    closeIfOpen(spareFds_[0]);
    closeIfOpen(spareFds_[1]);
    struct timespec now
    {
    };
    clock_gettime(CLOCK_REALTIME, &now);
    const long long milliseconds = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        FixedText name;
        composeName(name, milliseconds + attempt);
        const int fd
            = openat(folderFd_, name.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST) {
            path.clear();
            path.text(folder_).text("/").text(name.data(), name.size());
            return fd;
        }
    }
    return -1;
}

bool ReportFolder::record(const FixedText& path)
{
    if (folderFd_ < 0 || !path.complete())
        return false;
    FixedText line;
    line.text(path.data(), path.size()).text("\n");
    if (!line.complete())
        return false;
    // Opened afresh: the agent deletes the index once it has uploaded what it lists, and a line written
    // to the deleted file would be lost. The one opened at start-up serves when no descriptor is left.
    const int fresh
        = openat(folderFd_, kIndexName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    const int fd = fresh >= 0 ? fresh : indexFd_;
    if (fd < 0)
        return false;
    // One write: appends of other threads or processes can't land inside the line.
    const bool written = writeAll(fd, line);
    if (fresh >= 0)
        ::close(fresh);
    return written;
}

} // namespace faultcatch
