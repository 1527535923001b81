/*
 * These tests run the probe program from a ProgramFolder. Copies of the probe under the program
 * names record their working directory, arguments, descriptors and session. The launch tests check
 * that each program starts in the folder with one untouched argument, only descriptors 0, 1 and 2,
 * and a session of its own. The mutex tests create and release the named mutexes in this process
 * and in probe processes. They show which holder wins and that a mutex is no longer seen once its
 * holder is killed.
 */
#include "program_folder.h"

#include "toolbox/process.h"

#include <testsupport/hang_bound.h>

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace toolbox::process;

TEST(ProcessLaunch, ProgramsStartInTheirFolderWithExactlyOneArgument)
{
    struct Case
    {
        QStringList command;
        QString program;
        QString argument;
    };
    // The installer's argument keeps its quotes and "$(...)" as they are, so no shell splits or
    // expands it. An empty service argument is passed as one empty argument.
    const Case cases[] = {
        { { "launch-kivra", "123" }, "Kivra", "--profile=123" },
        { { "launch-service", "" }, "kivra_agent", "" },
        { { "launch-service", "run" }, "kivra_agent", "run" },
        { { "launch-launcher" }, "kivra_launcher", "FromServices" },
        { { "launch-installer", "/S \"quoted\" $(no shell)" }, "kivra_installer",
            "/S \"quoted\" $(no shell)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.join(QLatin1Char(' ')).toStdString());
        const ProgramFolder folder;
        ASSERT_TRUE(folder.isValid());
        ASSERT_EQ(folder.run(c.command), 0);
        EXPECT_EQ(folder.waitForRecord(c.program), (QStringList { folder.path(), c.argument }));
        // None of the launching probe's socket, file and pipe, and a session of its own.
        const QStringList state = folder.recordedState(c.program);
        // "0 1 2" means the launched program got only the standard descriptors, none of those the
        // launching probe held open.
        EXPECT_EQ(state.value(0), QStringLiteral("0 1 2"));
        // A session id different from the test's shows that the launched program runs in a new
        // session.
        EXPECT_NE(state.value(1), QString::number(::getsid(0)));
    }
}

TEST(ProcessLaunch, MissingProgramFails)
{
    const ProgramFolder folder;
    // Once kivra_agent is gone, the launch fails and the probe exits with 1.
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("kivra_agent"))));
    EXPECT_EQ(folder.run({ QStringLiteral("launch-service"), QString() }), 1);
}

// In one process, creating a held mutex again still succeeds. Releasing twice, or releasing a
// mutex that was never created, changes nothing, and the mutex can then be created anew.
TEST(ProcessMutex, CreateKeepsTheHeldMutexAndReleaseIsHarmlessTwice)
{
    EXPECT_FALSE(hasServiceRunning());
    ASSERT_TRUE(createServiceMutex());
    EXPECT_TRUE(createServiceMutex());
    EXPECT_TRUE(hasServiceRunning());
    EXPECT_FALSE(hasLauncherRunning());
    EXPECT_FALSE(hasKivraAppRunning());

    releaseServiceMutex();
    EXPECT_FALSE(hasServiceRunning());
    releaseServiceMutex();
    releaseLauncherMutex();
    EXPECT_TRUE(createServiceMutex());
    releaseServiceMutex();
}

TEST(ProcessMutex, OtherProcessesSeeTheMutexUntilItsHolderDies)
{
    const ProgramFolder folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(createServiceMutex());
    EXPECT_EQ(folder.run({ QStringLiteral("has-service") }), 0);
    QByteArray answer;
    // While this process holds the service mutex, a probe asking for it reports "refused".
    EXPECT_EQ(folder.run({ QStringLiteral("hold-service") }, &answer), 0);
    EXPECT_EQ(answer, "refused\n");
    releaseServiceMutex();
    EXPECT_EQ(folder.run({ QStringLiteral("has-service") }), 1);

    // Started directly and left running, the holder keeps the mutex until it is killed. Its first
    // line tells whether it got the mutex.
    QProcess holder;
    holder.start(folder.filePath(QStringLiteral("probe")), { QStringLiteral("hold-service") });
    ASSERT_TRUE(holder.waitForReadyRead(testsupport::kHangBoundMs));
    ASSERT_EQ(holder.readLine(), "held\n");
    EXPECT_TRUE(hasServiceRunning());
    EXPECT_FALSE(createServiceMutex());

    // The holder is killed, not stopped cleanly, so the next checks show that its mutex goes when
    // its process dies.
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(testsupport::kHangBoundMs));
    EXPECT_FALSE(hasServiceRunning());
    EXPECT_TRUE(createServiceMutex());
    releaseServiceMutex();
}

namespace {

// A main program stand-in for one profile, holding its mutexes until it is killed.
class KivraHolder
{
public:
    // answer_ stays empty if the probe prints no line within the hang bound, and the test's answer
    // checks then fail.
    KivraHolder(const ProgramFolder& folder, qint64 profileId)
    {
        process_.start(folder.filePath(QStringLiteral("probe")),
            { QStringLiteral("hold-kivra"), QString::number(profileId) });
        if (process_.waitForReadyRead(testsupport::kHangBoundMs))
            answer_ = process_.readLine().trimmed();
    }
    // The destructor kills the probe, so a failed assertion does not leave it running and holding
    // its mutexes.
    ~KivraHolder() { kill(); }

    const QByteArray& answer() const { return answer_; }
    void kill()
    {
        // kill may be called by the test and then again by the destructor, so a finished process
        // is left alone.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(testsupport::kHangBoundMs);
        }
    }

private:
    QProcess process_;
    QByteArray answer_;
};

} // namespace

TEST(ProcessMutex, MainProgramsCountAsRunningUntilTheLastProfileHolderEnds)
{
    const ProgramFolder folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_FALSE(hasKivraAppRunning());

    KivraHolder seven(folder, 7);
    ASSERT_EQ(seven.answer(), "shared held");
    KivraHolder eight(folder, 8);
    // The second main program gets no shared mutex: only its profile's mutex shows it.
    ASSERT_EQ(eight.answer(), "held");
    EXPECT_TRUE(hasKivraProfileRunning(7));
    EXPECT_TRUE(hasKivraProfileRunning(8));
    EXPECT_FALSE(hasKivraProfileRunning(78));
    EXPECT_FALSE(createKivraProfileMutex(7));

    // With profile 7's holder gone, the main program still counts as running through profile 8's
    // mutex, although that holder never got the shared mutex.
    seven.kill();
    EXPECT_FALSE(hasKivraProfileRunning(7));
    EXPECT_TRUE(hasKivraAppRunning()) << "the main program of profile 8 still runs";

    eight.kill();
    EXPECT_FALSE(hasKivraProfileRunning(8));
    EXPECT_FALSE(hasKivraAppRunning());
}

// This process holds only profile 3's mutex, yet hasKivraAppRunning is true. The probe for profile
// 3 gets the free shared mutex but is refused the profile's. The probe for profile 4 then finds
// the shared mutex taken and holds only its profile's.
TEST(ProcessMutex, AProfileHasOneMainProgram)
{
    const ProgramFolder folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(createKivraProfileMutex(3));
    EXPECT_TRUE(createKivraProfileMutex(3)) << "this process keeps the mutex it holds";
    EXPECT_TRUE(hasKivraProfileRunning(3));
    EXPECT_TRUE(hasKivraAppRunning());
    KivraHolder again(folder, 3);
    EXPECT_EQ(again.answer(), "shared refused");
    KivraHolder other(folder, 4);
    EXPECT_EQ(other.answer(), "held");
}
