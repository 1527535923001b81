// The private runtime folder (locks, port table, bus keys) is the user's own wherever the environment
// points, never a shared name another account could make first.
#include "hostos/runtime_folder.h"

#include "scoped_environment_variable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Another account's ids where the test may give files away (root only).
constexpr uid_t kOtherUid = 65534;
// Paired with kOtherUid; giveAway passes both to chown.
constexpr gid_t kOtherGid = 65534;

// Environment a case sets up; the test always makes home at root/home with 0700, while cache and
// runtime stay empty unless prepare fills them.
struct Layout
{
    QString home;
    QString cache; // $XDG_CACHE_HOME, or empty to leave it unset
    QString runtime; // $XDG_RUNTIME_DIR, or empty to leave it unset
};

struct FolderCase
{
    // Used both by PrintTo and as the generated test name, so it must be a valid gtest name.
    const char* name;
    // Prepares the layout under root; false when this system can't (the case is skipped).
    std::function<bool(const QString& root, Layout& layout)> prepare;
    // The folder expected (relative to root), or nothing when none may be had.
    std::optional<QString> expected;
};

// gtest calls this to show the parameter in messages; only the name is printed, which leaves the
// std::function out.
void PrintTo(const FolderCase& folderCase, std::ostream* out)
{
    *out << folderCase.name;
}

// chmod follows mkdir because mkdir's mode is cut by the umask: 01777 under umask 022 would become
// 01755. Fails if the path already exists.
bool makeFolder(const QString& path, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return ::mkdir(name.constData(), mode) == 0 && ::chmod(name.constData(), mode) == 0;
}

// Only root may chown to another account, so for any other user this returns false and the case is
// skipped.
bool giveAway(const QString& path)
{
    return ::getuid() == 0 && ::chown(QFile::encodeName(path).constData(), kOtherUid, kOtherGid) == 0;
}

class RuntimeFolder : public ::testing::TestWithParam<FolderCase>
{
};

// Points HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR at the prepared layout, then checks that
// privateRuntimeFolder returns either the expected path as a real directory owned by the effective
// user with mode exactly 0700, or an empty result with a reason.
TEST_P(RuntimeFolder, IsTheUsersOwnOrNone)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    Layout layout { root.filePath(QStringLiteral("home")), QString(), QString() };
    ASSERT_TRUE(makeFolder(layout.home, 0700));
    if (!GetParam().prepare(root.path(), layout))
        GTEST_SKIP() << "cannot lay this out here (needs root to give a folder away)";
    // Encoded into locals declared before the scoped variables, so they outlive them.
    const QByteArray home = QFile::encodeName(layout.home);
    const QByteArray cache = QFile::encodeName(layout.cache);
    const QByteArray runtime = QFile::encodeName(layout.runtime);
    ScopedEnvironmentVariable homeVariable("HOME", home);
    // std::optional lets the variable take either form and still live to the end of the test;
    // empty layout fields use the nullptr form, which Layout describes as leaving it unset.
    std::optional<ScopedEnvironmentVariable> cacheVariable;
    if (layout.cache.isEmpty())
        cacheVariable.emplace("XDG_CACHE_HOME", nullptr);
    else
        cacheVariable.emplace("XDG_CACHE_HOME", cache);
    std::optional<ScopedEnvironmentVariable> runtimeVariable;
    if (layout.runtime.isEmpty())
        runtimeVariable.emplace("XDG_RUNTIME_DIR", nullptr);
    else
        runtimeVariable.emplace("XDG_RUNTIME_DIR", runtime);

    QString whyNot;
    const QString folder = hostos::privateRuntimeFolder(&whyNot);
    if (!GetParam().expected) {
        EXPECT_TRUE(folder.isEmpty()) << folder.toStdString();
        EXPECT_FALSE(whyNot.isEmpty());
        return;
    }
    // On a mismatch, whyNot is printed to show the function's reason.
    ASSERT_EQ(folder, root.filePath(*GetParam().expected)) << whyNot.toStdString();
    struct stat info
    {
    };
    // lstat, unlike stat, examines a link itself, so a link at this path would fail S_ISDIR.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    // Masking with 07777 keeps the setuid, setgid and sticky bits, so a folder left at 01700 would
    // fail.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // Qt's own answer without $XDG_RUNTIME_DIR is a shared name in the temporary folder.
    EXPECT_FALSE(folder.startsWith(QDir::tempPath() + QStringLiteral("/runtime-")));
}

INSTANTIATE_TEST_SUITE_P(Hostos, RuntimeFolder,
    ::testing::Values(FolderCase { "PrivateXdgRuntimeDir",
                          [](const QString& root, Layout& layout) {
                              layout.runtime = root + QStringLiteral("/run");
                              return makeFolder(layout.runtime, 0700);
                          },
                          QStringLiteral("run/kivra") },
        FolderCase { "NoXdgRuntimeDirUsesTheCacheFolder",
            [](const QString& root, Layout& layout) {
                layout.cache = root + QStringLiteral("/cache");
                return makeFolder(layout.cache, 0700);
            },
            QStringLiteral("cache/kivra-runtime") },
        FolderCase { "NoXdgFoldersUsesDotCacheInTheHome", [](const QString&, Layout&) { return true; },
            QStringLiteral("home/.cache/kivra-runtime") },
        FolderCase { "SharedXdgRuntimeDirIsPassedOver",
            [](const QString& root, Layout& layout) {
                layout.runtime = root + QStringLiteral("/shared");
                layout.cache = root + QStringLiteral("/cache");
                // A world-writable runtime folder with the sticky bit is passed over in favour of
                // the cache folder.
                return makeFolder(layout.runtime, 01777) && makeFolder(layout.cache, 0700);
            },
            QStringLiteral("cache/kivra-runtime") },
        FolderCase { "XdgRuntimeDirOfAnotherAccountIsPassedOver",
            [](const QString& root, Layout& layout) {
                layout.runtime = root + QStringLiteral("/theirs");
                layout.cache = root + QStringLiteral("/cache");
                // Skipped unless the test runs as root, since giveAway needs it.
                return makeFolder(layout.runtime, 0700) && giveAway(layout.runtime)
                    && makeFolder(layout.cache, 0700);
            },
            QStringLiteral("cache/kivra-runtime") },
        FolderCase { "RelativeXdgRuntimeDirIsIgnored",
            [](const QString& root, Layout& layout) {
                // A relative path is ignored, and no folder is made for it.
                layout.runtime = QStringLiteral("relative/run");
                layout.cache = root + QStringLiteral("/cache");
                return makeFolder(layout.cache, 0700);
            },
            QStringLiteral("cache/kivra-runtime") },
        FolderCase { "AFolderOthersMayEnterIsNarrowed",
            [](const QString& root, Layout& layout) {
                // The existing kivra folder starts at 0755 and is expected to end at 0700, so the
                // function tightens its mode.
                layout.runtime = root + QStringLiteral("/run");
                return makeFolder(layout.runtime, 0700)
                    && makeFolder(layout.runtime + QStringLiteral("/kivra"), 0755);
            },
            QStringLiteral("run/kivra") },
        FolderCase { "AFolderMadeByAnotherAccountIsRefused",
            [](const QString& root, Layout& layout) {
                layout.cache = root + QStringLiteral("/cache");
                const QString folder = layout.cache + QStringLiteral("/kivra-runtime");
                // Owned by another account and open to all; no folder may be returned.
                return makeFolder(layout.cache, 0700) && makeFolder(folder, 0777) && giveAway(folder);
            },
            std::nullopt },
        FolderCase { "ALinkIsRefused",
            [](const QString& root, Layout& layout) {
                layout.cache = root + QStringLiteral("/cache");
                // kivra-runtime is a link to a 0700 folder the user owns, and it is still refused.
                return makeFolder(layout.cache, 0700) && makeFolder(root + QStringLiteral("/elsewhere"), 0700)
                    && ::symlink(QFile::encodeName(root + QStringLiteral("/elsewhere")).constData(),
                           QFile::encodeName(layout.cache + QStringLiteral("/kivra-runtime")).constData())
                    == 0;
            },
            std::nullopt },
        FolderCase { "ACacheFolderOthersMayWriteIsRefused",
            [](const QString& root, Layout& layout) {
                layout.cache = root + QStringLiteral("/cache");
                // XDG_RUNTIME_DIR is left unset, and a cache folder anyone may write leaves no
                // folder to return.
                return makeFolder(layout.cache, 01777);
            },
            std::nullopt }),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

} // namespace
