#include "faultcatch/faultcatch.h"
#include "faultcatch/mini_dump_creater.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Tells the test, through the death test's standard error, that the callback ran and what it was given.
void reportToParent(const Faultcatch::ExceptionInfo& crash)
{
    // The agent copies its log beside the dump from here on: the dump must already be on disk.
    const bool onDisk = crash.dumpPath[0] != '\0' && access(crash.dumpPath, F_OK) == 0;
    char line[PATH_MAX + 64];
    const int size = std::snprintf(line, sizeof line, "hook: signal %d dump [%s]%s\n", crash.signo,
        crash.dumpPath, onDisk ? " on disk" : "");
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, static_cast<std::size_t>(size));
}

// In a sanitized build a null write, a division by zero and a write to freed memory end the process at the
// sanitizer's report, before they fault: the hook never runs for them there.
#ifdef KIVRA_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
constexpr const char* kStoppedBySanitizers
    = "the sanitizers stop this crash with their own report before the crash hook can run";

void armHook(const fs::path& folder)
{
    if (!Faultcatch::Register(reportToParent) || !Faultcatch::SetReportFolder(folder.string(), "Kivra"))
        std::_Exit(3);
}

void dereferenceNull()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

void throwUncaughtOnAThread()
{
    std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
}

// glibc checks a tcache entry's alignment when malloc hands it out: a freed chunk's link overwritten so
// that it points at address 1 makes the second malloc of that size abort inside malloc. Pointers go
// through volatile variables, so that the compiler neither drops the pairs nor sees the write after free.
void mallocOnACorruptedHeap()
{
    constexpr std::size_t kUnusualSize = 0x3e8;
    void* volatile first = std::malloc(kUnusualSize);
    void* volatile second = std::malloc(kUnusualSize);
    std::free(first);
    std::free(second);
    // glibc stores the link xor-ed with the link's own address shifted by 12 bits.
    const auto link = reinterpret_cast<std::uintptr_t>(second);
    *reinterpret_cast<volatile std::uintptr_t*>(link) = (link >> 12) ^ 1;
    void* volatile again = std::malloc(kUnusualSize);
    void* volatile broken = std::malloc(kUnusualSize);
    std::printf("%p %p\n", again, broken);
}

void divideByZero()
{
    volatile int numerator = 7;
    volatile int zero = 0;
    volatile int result = numerator / zero;
    (void)result;
}

void trap()
{
    __builtin_trap();
}

int recurse(int depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return depth >= 0 ? recurse(depth + 1) + frame[0] : 0;
}

void overflowTheStack()
{
    std::printf("%d\n", recurse(0));
}

void useUpEveryDescriptorThenDereferenceNull()
{
    while (open("/dev/null", O_RDONLY) >= 0) { }
    dereferenceNull();
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<fs::path> dumpsIn(const fs::path& folder)
{
    std::vector<fs::path> dumps;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".dmp")
            dumps.push_back(entry.path());
    }
    return dumps;
}

// time() reads the kernel's coarse clock, which can lag a few milliseconds behind the clock the dump is
// named by: a crash just after a second's turn would then look later than the moment after it.
std::time_t preciseNow()
{
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

std::string localTimeText(std::time_t when)
{
    struct tm local
    {
    };
    localtime_r(&when, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

class CrashDump : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "faultcatch.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        folder_ = root_ / "report";
    }
    void TearDown() override { fs::remove_all(root_); }

    // The one dump, complete, named for the time of the crash, and listed alone in the index.
    void expectOneCompleteDump(int signo, std::time_t before, std::time_t after)
    {
        const std::vector<fs::path> dumps = dumpsIn(folder_);
        ASSERT_EQ(dumps.size(), 1u);
        const std::string name = dumps.front().filename().string();
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(
            name, parts, std::regex(R"(Kivra__(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d)\.\d{3}\.dmp)")))
            << name;
        EXPECT_GE(parts[1].str(), localTimeText(before));
        EXPECT_LE(parts[1].str(), localTimeText(after));
        EXPECT_EQ(fs::status(dumps.front()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

        const std::string dump = readFile(dumps.front());
        EXPECT_NE(dump.find("signal: " + std::to_string(signo) + " "), std::string::npos) << dump;
        EXPECT_NE(dump.find("\npid: "), std::string::npos);
        EXPECT_NE(dump.find("\nbacktrace:\n"), std::string::npos);
        EXPECT_NE(dump.find("faultcatch_tests"), std::string::npos)
            << "the backtrace and map name the program";
        EXPECT_NE(dump.find("\nmemory map:\n"), std::string::npos);
        EXPECT_NE(dump.find("[stack]"), std::string::npos);
        EXPECT_EQ(dump.substr(dump.size() - 12), "end of dump\n");

        EXPECT_EQ(readFile(folder_ / "index_"), dumps.front().string() + "\n");
    }

    fs::path root_;
    fs::path folder_;
};

struct CrashCase
{
    const char* name;
    void (*crash)();
    int signo;
    bool stoppedBySanitizers;
};

void PrintTo(const CrashCase& kind, std::ostream* out)
{
    *out << kind.name;
}

class CrashKinds : public CrashDump, public ::testing::WithParamInterface<CrashCase>
{
};

TEST_P(CrashKinds, LeaveACompleteDumpAndIndexLineAndDieByTheirSignal)
{
    const CrashCase& kind = GetParam();
    if (kSanitized && kind.stoppedBySanitizers)
        GTEST_SKIP() << kStoppedBySanitizers;
    const std::time_t before = preciseNow();
    EXPECT_EXIT(
        {
            armHook(folder_);
            kind.crash();
        },
        ::testing::KilledBySignal(kind.signo),
        "hook: signal " + std::to_string(kind.signo) + " dump \\[" + folder_.string()
            + "/Kivra__.*\\.dmp\\] on disk");
    expectOneCompleteDump(kind.signo, before, preciseNow());
}

INSTANTIATE_TEST_SUITE_P(Faultcatch, CrashKinds,
    ::testing::Values(CrashCase { "NullDereference", dereferenceNull, SIGSEGV, true },
        CrashCase { "Abort", std::abort, SIGABRT, false },
        CrashCase { "UncaughtException", throwUncaughtOnAThread, SIGABRT, false },
        CrashCase { "MallocOnCorruptedHeap", mallocOnACorruptedHeap, SIGABRT, true },
        CrashCase { "DivisionByZero", divideByZero, SIGFPE, true }, CrashCase { "Trap", trap, SIGILL, false },
        CrashCase { "StackOverflow", overflowTheStack, SIGSEGV, false },
        CrashCase { "NoDescriptorLeft", useUpEveryDescriptorThenDereferenceNull, SIGSEGV, true }),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

TEST_F(CrashDump, FaultAddressIsRecorded)
{
    EXPECT_EXIT(
        {
            armHook(folder_);
            volatile std::uintptr_t unmapped = 0x10;
            *reinterpret_cast<volatile int*>(unmapped) = 1;
        },
        ::testing::KilledBySignal(SIGSEGV), "hook: signal 11");
    const std::vector<fs::path> dumps = dumpsIn(folder_);
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_NE(readFile(dumps.front()).find("\naddress: 0x0000000000000010\n"), std::string::npos);
}

TEST_F(CrashDump, IndexDeletedAfterStartUpIsMadeAgain)
{
    if (kSanitized)
        GTEST_SKIP() << kStoppedBySanitizers;
    const std::time_t before = preciseNow();
    EXPECT_EXIT(
        {
            armHook(folder_);
            // The agent deletes the index once it has uploaded what it lists.
            fs::remove(folder_ / "index_");
            dereferenceNull();
        },
        ::testing::KilledBySignal(SIGSEGV), "hook: signal 11");
    expectOneCompleteDump(SIGSEGV, before, preciseNow());
}

TEST_F(CrashDump, WithoutAReportFolderTheCallbackStillRunsAndTheProcessDies)
{
    if (kSanitized)
        GTEST_SKIP() << kStoppedBySanitizers;
    EXPECT_EXIT(
        {
            if (!Faultcatch::Register(reportToParent))
                std::_Exit(3);
            dereferenceNull();
        },
        ::testing::KilledBySignal(SIGSEGV), "hook: signal 11 dump \\[\\]\n");
    EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(CrashDump, ReportFolderIsMadeForItsOwnerOnly)
{
    ASSERT_TRUE(Faultcatch::SetReportFolder(folder_.string(), "Kivra"));
    EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(folder_ / "index_"));
    EXPECT_FALSE(Faultcatch::SetReportFolder((root_ / "missing" / "report").string(), "Kivra"));
    EXPECT_FALSE(Faultcatch::SetReportFolder(folder_.string(), "with/slash"));
}

TEST_F(CrashDump, CreateMiniDumpWritesTheGivenPath)
{
    fs::create_directories(folder_);
    siginfo_t info {};
    info.si_signo = SIGSEGV;
    info.si_code = SEGV_MAPERR;
    info.si_addr = reinterpret_cast<void*>(0x20);
    Faultcatch::ExceptionInfo crash;
    crash.signo = SIGSEGV;
    crash.info = &info;
    const fs::path path = folder_ / "面馆.dmp";
    ASSERT_TRUE(MiniDumpCreater::CreateMiniDump(crash, folder_.wstring() + L"/面馆.dmp"));
    const std::string dump = readFile(path);
    EXPECT_EQ(dump.rfind("crash dump\nsignal: 11 SIGSEGV\ncode: 1\naddress: 0x0000000000000020\n", 0), 0u)
        << dump;
    EXPECT_EQ(dump.substr(dump.size() - 12), "end of dump\n");
    EXPECT_FALSE(MiniDumpCreater::CreateMiniDump(crash, (root_ / "missing" / "x.dmp").wstring()));
}

} // namespace
