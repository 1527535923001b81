/*
 * Tests the autostart and shortcut calls inside an XDG sandbox, reading the written desktop
 * entries back and checking their fields and the argument list their Exec line splits into. SetUp
 * requires a valid sandbox. Expected paths are built from XDG_CONFIG_HOME, the base that
 * GenericConfigLocation resolves to when it is set. One test hands the entry to gio launch to see
 * how a real desktop launcher runs it.
 */
#include "hostos/win/shell.h"

#include "support/desktop_file_reader.h"
#include "support/fake_program.h"
#include "support/xdg_sandbox.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace hostos::win;

namespace {

class AutostartTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(sandbox.isValid()); }

    // Mirrors the path that startWithWindows writes: <config>/autostart/<name>.desktop.
    QString autostartFile(const QString& name) const
    {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/") + name
            + QStringLiteral(".desktop");
    }

    XdgSandbox sandbox;
};

} // namespace

TEST_F(AutostartTest, StartThenCancelLeavesNoFileBehind)
{
    // The space and percent sign in the folder check that they reach the Path field unchanged.
    const QString folder = sandbox.path(QStringLiteral("program files/100% kivra"));
    const QString program = folder + QStringLiteral("/kivra_agent");

    ASSERT_TRUE(startWithWindows(QStringLiteral("Kivra Agent"), program, QStringLiteral("run")));
    const QMap<QString, QString> entry = readDesktopEntry(autostartFile(QStringLiteral("Kivra Agent")));
    EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")), QStringLiteral("Kivra Agent"));
    EXPECT_EQ(entry.value(QStringLiteral("Path")), folder);
    const auto argv = splitExec(entry.value(QStringLiteral("Exec")));
    ASSERT_TRUE(argv);
    // The program path, with its space and percent sign, must come back from the Exec line as one
    // argument.
    EXPECT_EQ(*argv, (QStringList { program, QStringLiteral("run") }));

    EXPECT_TRUE(cancelStartWithWindows(QStringLiteral("Kivra Agent")));
    // The autostart folder remains but holds no entry, hidden ones included.
    EXPECT_EQ(QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart"))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList());
    // Cancelling again fails because the file is already gone.
    EXPECT_FALSE(cancelStartWithWindows(QStringLiteral("Kivra Agent")));
}

// The entry shows the programs' icon, a file of the program folder.
TEST_F(AutostartTest, EntryShowsTheIconFileItIsGiven)
{
    const QString folder = sandbox.path(QStringLiteral("bin"));
    const QString icon = folder + QStringLiteral("/Resources/kivra.png");
    ASSERT_TRUE(startWithWindows(
        QStringLiteral("Kivra Agent"), folder + QStringLiteral("/kivra_agent"), QStringLiteral("run"), icon));
    // The Icon field holds the given path exactly as passed.
    EXPECT_EQ(
        readDesktopEntry(autostartFile(QStringLiteral("Kivra Agent"))).value(QStringLiteral("Icon")), icon);
    EXPECT_TRUE(cancelStartWithWindows(QStringLiteral("Kivra Agent")));
}

TEST_F(AutostartTest, RefusedNamesWriteNothing)
{
    const QString program = sandbox.path(QStringLiteral("bin")) + QStringLiteral("/kivra_agent");
    // Each name would escape the folder, hide the file or inject a line into the entry, and the
    // empty name is refused as well.
    const QString names[] = { QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral(".hidden"),
        QStringLiteral("a\nExec=evil"), QString() };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(startWithWindows(name, program, QStringLiteral("run")));
        EXPECT_FALSE(cancelStartWithWindows(name));
    }
    // A newline in the program path would add a line to the entry, so this call must fail too.
    EXPECT_FALSE(
        startWithWindows(QStringLiteral("Kivra"), program + QStringLiteral("\nX-Extra=1"), QString()));
    // A shortcut whose file name starts with a dot fails the name check.
    EXPECT_FALSE(createShortcut(program, QString(), QString(), QString(),
        sandbox.path(QStringLiteral("desk")) + QStringLiteral("/.kivra.desktop"), QString()));

    QStringList written;
    // Walks the whole config tree, hidden files included, to show that no refused call left a file
    // anywhere.
    for (QDirIterator it(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::Files | QDir::Hidden,
             QDirIterator::Subdirectories);
         it.hasNext();)
        written << it.next();
    EXPECT_EQ(written, QStringList());
    EXPECT_EQ(
        QDir(sandbox.path(QStringLiteral("desk"))).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(AutostartTest, ShortcutCarriesEveryFieldAndKeepsArgumentsWhole)
{
    const QString shortcut = sandbox.path(QStringLiteral("desk")) + QStringLiteral("/Kivra Launcher.desktop");
    // The arguments mix quoting, a percent field code, an environment reference and a backslash,
    // all characters that desktop-entry Exec lines treat specially.
    const QString arguments = QStringLiteral(R"(run "two words" 100% %f $HOME back\slash "say """hi""")");
    ASSERT_TRUE(createShortcut(QStringLiteral("/opt/kivra/kivra_launcher"), QStringLiteral("/opt/kivra"),
        QStringLiteral("Restaurant orders"), QStringLiteral("/opt/kivra/icon.png"), shortcut, arguments));

    const QMap<QString, QString> entry = readDesktopEntry(shortcut);
    EXPECT_EQ(entry.value(QStringLiteral("Name")), QStringLiteral("Kivra Launcher"));
    EXPECT_EQ(entry.value(QStringLiteral("Comment")), QStringLiteral("Restaurant orders"));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")), QStringLiteral("/opt/kivra/icon.png"));
    EXPECT_EQ(entry.value(QStringLiteral("Path")), QStringLiteral("/opt/kivra"));
    const auto argv = splitExec(entry.value(QStringLiteral("Exec")));
    ASSERT_TRUE(argv);
    // The Exec line must split back into exactly the target followed by what splitCommand makes of
    // the arguments, so nothing was expanded or requoted.
    EXPECT_EQ(*argv,
        QStringList { QStringLiteral("/opt/kivra/kivra_launcher") } + QProcess::splitCommand(arguments));
}

// The desktop's own launcher reads the entry: the program runs in its folder with its arguments intact.
TEST_F(AutostartTest, DesktopLauncherRunsTheEntryAsWritten)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    const QString folder = sandbox.path(QStringLiteral("program files/kivra"));
    const QString record = sandbox.path(QStringLiteral("out")) + QStringLiteral("/argv");
    ASSERT_TRUE(writeArgvRecorder(folder + QStringLiteral("/kivra_agent"), record));
    const QString arguments = QStringLiteral(R"(run "two words" 100% %f $HOME back\slash)");
    ASSERT_TRUE(
        startWithWindows(QStringLiteral("Kivra"), folder + QStringLiteral("/kivra_agent"), arguments));

    QProcess launcher;
    launcher.start(gio, { QStringLiteral("launch"), autostartFile(QStringLiteral("Kivra")) });
    ASSERT_TRUE(launcher.waitForFinished(-1));
    ASSERT_EQ(launcher.exitCode(), 0) << launcher.readAllStandardError().toStdString();
    // The expected lines are the arguments followed by the working folder, so one check covers
    // both the intact arguments and the honoured Path field.
    EXPECT_EQ(waitForLines(record), QProcess::splitCommand(arguments) + QStringList { folder });
}
