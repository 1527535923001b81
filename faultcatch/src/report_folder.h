#pragma once

#include "signal_safe_writer.h"

#include <climits>
#include <string>

namespace faultcatch {

// The report folder as the crash path needs it: its descriptor, the index's, two spare descriptors and
// the texts of the dump's name, all prepared at start-up. Opened on the main thread before other threads
// run; used by the crash handler, one crash at a time.
class ReportFolder
{
public:
    ReportFolder() = default;
    ~ReportFolder();
    ReportFolder(const ReportFolder&) = delete;
    ReportFolder& operator=(const ReportFolder&) = delete;

    bool open(const std::string& folder, const std::string& dumpName);
    bool isOpen() const { return folderFd_ >= 0; }

    // Crash path: creates the dump file "<dumpName>__<local time>.dmp", readable by its owner only. Its
    // descriptor, or -1; path receives its full path.
    int createDump(FixedText& path);
    // Crash path: appends path and a line end to the index in one write.
    bool record(const FixedText& path);

private:
    void close();
    void composeName(FixedText& name, long long millisecondsSinceEpoch) const;

    int folderFd_ = -1;
    int indexFd_ = -1;
    // A process out of descriptors (too many connections) must still get its dump out: these two are
    // given back just before the dump and the index are opened.
    int spareFds_[2] = { -1, -1 };
    char folder_[PATH_MAX] = {};
    char dumpName_[256] = {};
    // Taken at start-up: converting to local time later needs the time zone lock.
    long utcOffsetSeconds_ = 0;
};

} // namespace faultcatch
