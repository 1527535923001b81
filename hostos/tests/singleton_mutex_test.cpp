/*
 * Tests the named single-instance lock: taking it, asking whether a name or a name prefix is held,
 * releasing it, and how it reaches across processes. Each test points XDG_RUNTIME_DIR at its own
 * temporary directory, so lock files land there. Forked children either ask from another process
 * or hold a lock until they are killed.
 */
#include "hostos/win/singleton_mutex.h"

#include "scoped_environment_variable.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace hostos::win;

namespace {

const QString kName = QStringLiteral("7d1c0a93_test_Kivra");

class SingletonMutex : public ::testing::Test
{
protected:
    // Without a valid temporary directory the runtime variable has no usable path, so each test
    // stops here.
    void SetUp() override { ASSERT_TRUE(runtime_.isValid()); }

    // Runs body in a child process and returns its exit code.
    template <class Body> static int inChild(Body body)
    {
        // The child gets a copy of the parent's memory, so lambdas that capture by reference still
        // see the test's values. _exit skips the atexit handlers and stream flushes the child
        // inherited.
        const pid_t pid = fork();
        if (pid == 0)
            _exit(body());
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal rather than by returning gives -1, which no test expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Forks a child that takes the named lock and then waits to be killed; holder gets its pid. Returns
    // '1' once the child holds the lock, '0' when it could not take it, 0 when it never said.
    static char holdInChild(const QString& name, pid_t& holder)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return 0;
        holder = fork();
        if (holder == 0) {
            const HANDLE handle = createSingletonMutex(name);
            const char state = handle ? '1' : '0';
            // The byte is written before the child blocks. If it cannot be written, the child
            // exits and the parent reads no byte.
            if (write(ready[1], &state, 1) != 1)
                _exit(1);
            for (;;)
                pause();
        }
        // The parent drops its write end so that only the child holds one. read then returns
        // end-of-file, and state stays 0, if the child ends without writing.
        close(ready[1]);
        char state = 0;
        if (read(ready[0], &state, 1) != 1)
            state = 0;
        close(ready[0]);
        return state;
    }

    // Declared before runtimeVariable_, so the directory exists when the variable is set and is
    // still there when the variable is restored.
    QTemporaryDir runtime_;
    const ScopedEnvironmentVariable runtimeVariable_ { "XDG_RUNTIME_DIR",
        QFile::encodeName(runtime_.path()) };
};

} // namespace

TEST_F(SingletonMutex, OneHolderPerNameWithinAProcess)
{
    EXPECT_FALSE(hasRunningInstance(kName));
    HANDLE first = createSingletonMutex(kName);
    ASSERT_TRUE(first);
    EXPECT_TRUE(hasRunningInstance(kName));
    EXPECT_FALSE(createSingletonMutex(kName));
    EXPECT_FALSE(hasRunningInstance(kName + QStringLiteral("_other")));

    // Releasing the moved-from handle again and releasing an empty HANDLE must leave things
    // working: the name can still be taken below.
    releaseSingletonMutex(std::move(first));
    EXPECT_FALSE(hasRunningInstance(kName));
    releaseSingletonMutex(std::move(first));
    releaseSingletonMutex(HANDLE());

    HANDLE again = createSingletonMutex(kName);
    EXPECT_TRUE(again);
}

TEST_F(SingletonMutex, LockFilesArePrivateAndStay)
{
    // Taking and at once releasing leaves the lock file behind. The last check shows that the file
    // alone does not count as held.
    releaseSingletonMutex(createSingletonMutex(kName));
    const QString folder = runtime_.filePath(QStringLiteral("kivra"));
    struct stat info
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &info), 0);
    // Masking with 0777 keeps only the permission bits. 0700 lets only the owner read, write or
    // enter the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/") + kName + QStringLiteral(".lock")));
    EXPECT_FALSE(hasRunningInstance(kName));
}

TEST_F(SingletonMutex, AnotherProcessSeesTheLockHeld)
{
    const HANDLE held = createSingletonMutex(kName);
    ASSERT_TRUE(held);
    // The child returns 0 only when it sees the parent's lock as held and also fails to take it.
    EXPECT_EQ(inChild([] { return hasRunningInstance(kName) && !createSingletonMutex(kName) ? 0 : 1; }), 0);
}

TEST_F(SingletonMutex, LockOfAKilledHolderIsFree)
{
    pid_t holder = -1;
    ASSERT_EQ(holdInChild(kName, holder), '1');
    EXPECT_TRUE(hasRunningInstance(kName));
    EXPECT_FALSE(createSingletonMutex(kName));

    // Reaping the child ensures it has ended before the checks. No release call is made, so the
    // lock must go away with the process.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_FALSE(hasRunningInstance(kName));
    EXPECT_TRUE(createSingletonMutex(kName));
}

TEST_F(SingletonMutex, NamesThatAreNotOnePathComponentAreRefused)
{
    // Empty, dot, dot-dot and any name with a slash are not a single path component, so both calls
    // must refuse them.
    for (const QString& name : { QString(), QStringLiteral("."), QStringLiteral(".."),
             QStringLiteral("../escape"), QStringLiteral("a/b") }) {
        EXPECT_FALSE(createSingletonMutex(name)) << name.toStdString();
        EXPECT_FALSE(hasRunningInstance(name)) << name.toStdString();
    }
}

TEST_F(SingletonMutex, APrefixIsHeldWhileAnyNameStartingWithItIsHeld)
{
    const QString prefix = kName + QStringLiteral("_");
    // The bare kind name and a name that only shares its start are not under the prefix.
    const HANDLE bare = createSingletonMutex(kName);
    const HANDLE similar = createSingletonMutex(kName + QStringLiteral("x_7"));
    ASSERT_TRUE(bare && similar);
    EXPECT_FALSE(hasRunningInstanceWithPrefix(prefix));

    // Lock files of released names stay behind and must not count.
    releaseSingletonMutex(createSingletonMutex(prefix + QStringLiteral("6")));
    EXPECT_FALSE(hasRunningInstanceWithPrefix(prefix));

    HANDLE seven = createSingletonMutex(prefix + QStringLiteral("7"));
    ASSERT_TRUE(seven);
    EXPECT_TRUE(hasRunningInstanceWithPrefix(prefix));
    EXPECT_EQ(inChild([&] { return hasRunningInstanceWithPrefix(prefix) ? 0 : 1; }), 0);
    releaseSingletonMutex(std::move(seven));
    EXPECT_FALSE(hasRunningInstanceWithPrefix(prefix));

    for (const QString& bad : { QString(), QStringLiteral(".."), QStringLiteral("a/") })
        EXPECT_FALSE(hasRunningInstanceWithPrefix(bad)) << bad.toStdString();
}

TEST_F(SingletonMutex, APrefixHeldByAKilledProcessIsFree)
{
    const QString prefix = kName + QStringLiteral("_");
    pid_t holder = -1;
    ASSERT_EQ(holdInChild(prefix + QStringLiteral("8"), holder), '1');
    EXPECT_TRUE(hasRunningInstanceWithPrefix(prefix));

    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_FALSE(hasRunningInstanceWithPrefix(prefix));
}
