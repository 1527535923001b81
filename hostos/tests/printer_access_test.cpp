// Access to a libusb printer: the helper that writes the device's udev rule as the administrator, and
// the driver installation that runs it through the elevation prompt. The helper writes into a rules
// folder of the test's (KIVRA_UDEV_RULES_DIR, which pkexec would clear); a fake pkexec on PATH records
// the command and runs it as the test's own user (root in CI).
#include "hostos/print/print_servics.h"

#include "printer_rule.h"
#include "support/fake_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using hostos::print::PrintServics;

namespace {

const QString kHelper = QStringLiteral(KIVRA_BIN_DIR "/kivra_printer_rule");
const QString kRuleName = QStringLiteral("70-kivra-printer-001a-02b3.rules");

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PrinterAccessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(rules()) && QDir().mkpath(bin()));
        oldPath_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin()) + ':' + oldPath_);
        qputenv("KIVRA_UDEV_RULES_DIR", QFile::encodeName(rules()));
    }
    void TearDown() override
    {
        qputenv("PATH", oldPath_);
        qunsetenv("KIVRA_UDEV_RULES_DIR");
    }

    QString rules() const { return dir.filePath(QStringLiteral("rules.d")); }
    QString bin() const { return dir.filePath(QStringLiteral("bin")); }
    QString pkexecRecord() const { return dir.filePath(QStringLiteral("pkexec.argv")); }
    QStringList rulesFiles() const
    {
        return QDir(rules()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
    }

    // The helper run directly, as pkexec runs it: its exit code.
    int runHelper(const QStringList& arguments) const
    {
        QProcess helper;
        helper.start(kHelper, arguments);
        if (!helper.waitForFinished(30000) || helper.exitStatus() != QProcess::NormalExit)
            return -1;
        return helper.exitCode();
    }

    // A pkexec that records its arguments, then gives `exitCode` without running anything, or runs them
    // when it is empty.
    bool writeFakePkexec(const QByteArray& exitCode = QByteArray())
    {
        const QByteArray record = QFile::encodeName(pkexecRecord());
        return writeScript(bin() + QStringLiteral("/pkexec"),
            "printf '%s\\n' \"$@\" > '" + record + "'\n"
                + (exitCode.isEmpty() ? QByteArray("exec \"$@\"\n") : "exit " + exitCode + "\n"));
    }

    QTemporaryDir dir;

private:
    QByteArray oldPath_;
};

} // namespace

// The helper writes that one rule, readable by all, the same line the package's generator writes for
// the device.
TEST_F(PrinterAccessTest, TheHelperWritesTheDevicesRule)
{
    ASSERT_EQ(runHelper({ QStringLiteral("001a"), QStringLiteral("02b3") }), 0);
    EXPECT_EQ(rulesFiles(), QStringList { kRuleName });
    const QString rule = QDir(rules()).filePath(kRuleName);
    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(rule).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    const QList<QByteArray> lines = readFile(rule).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith('#'));
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_TRUE(readFile(QStringLiteral(KIVRA_TEST_DATA_DIR "/expected_printers.rules"))
                    .split('\n')
                    .contains(lines[1]))
        << lines[1].toStdString();
}

// Nothing but two ids of four lower-case hexadecimal digits reaches the rule or a command.
TEST_F(PrinterAccessTest, TheHelperRefusesAnythingButTwoIds)
{
    const QStringList refused[] = {
        {},
        { QStringLiteral("001a") },
        { QStringLiteral("001a"), QStringLiteral("02b3"), QStringLiteral("0001") },
        { QStringLiteral("1a"), QStringLiteral("02b3") },
        { QStringLiteral("001A"), QStringLiteral("02b3") },
        { QStringLiteral("0x1a"), QStringLiteral("02b3") },
        { QStringLiteral("0001a"), QStringLiteral("02b3") },
        { QStringLiteral("001a"), QStringLiteral("02b3\n") },
        { QStringLiteral("001a"), QStringLiteral("02b\"") },
        { QStringLiteral("001a"), QStringLiteral("02b3\", MODE=\"0666") },
        { QStringLiteral("../x"), QStringLiteral("02b3") },
        { QStringLiteral(""), QStringLiteral("02b3") },
        { QStringLiteral("--help"), QStringLiteral("02b3") },
    };
    for (const QStringList& arguments : refused) {
        SCOPED_TRACE(arguments.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(runHelper(arguments), 2);
        EXPECT_TRUE(rulesFiles().isEmpty()) << rulesFiles().join(' ').toStdString();
    }
}

// A link waiting under the rule's name is replaced, not written through.
TEST_F(PrinterAccessTest, TheHelperReplacesALinkInTheRulesPlace)
{
    const QString victim = dir.filePath(QStringLiteral("victim"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("victim\n");
    }
    const QString rule = QDir(rules()).filePath(kRuleName);
    ASSERT_TRUE(QFile::link(victim, rule));
    ASSERT_EQ(runHelper({ QStringLiteral("001a"), QStringLiteral("02b3") }), 0);
    EXPECT_EQ(readFile(victim), QByteArray("victim\n"));
    EXPECT_FALSE(QFileInfo(rule).isSymLink());
    EXPECT_EQ(readFile(rule), QByteArray::fromStdString(hostos::udev::ruleText("001a", "02b3")));
    EXPECT_EQ(rulesFiles(), QStringList { kRuleName });
}

// After writing into udev's own folder the helper has udev read its rules and apply them to the device.
TEST(PrinterRuleTest, UdevIsReloadedForThatDeviceOnly)
{
    EXPECT_EQ(hostos::udev::reloadCommands("/usr/bin/udevadm", "001a", "02b3"),
        (std::vector<std::vector<std::string>> { { "/usr/bin/udevadm", "control", "--reload" },
            { "/usr/bin/udevadm", "trigger", "--subsystem-match=usb", "--attr-match=idVendor=001a",
                "--attr-match=idProduct=02b3" } }));
    EXPECT_EQ(hostos::udev::usbIdText(26), "001a");
    EXPECT_EQ(hostos::udev::usbIdText(691), "02b3");
    EXPECT_EQ(hostos::udev::usbIdText(0xffff), "ffff");
    EXPECT_EQ(hostos::udev::usbIdText(0x10000), "");
    EXPECT_EQ(hostos::udev::usbIdText(-1), "");
}

// Vendor 26, product 691: pkexec runs the helper of the driver folder with the ids 001a and 02b3, the
// installation waits for it and finds the rule in place; a second one asks nothing.
TEST_F(PrinterAccessTest, InstallingRunsTheHelperThroughTheElevationPromptAndFindsTheRule)
{
    ASSERT_TRUE(writeFakePkexec());
    const PrintServics::LibusbDevice device { 26, 691 };
    EXPECT_TRUE(PrintServics::installLibusbPrinter(
        QStringLiteral(KIVRA_BIN_DIR), QStringLiteral("kivra_printer_rule"), device));
    EXPECT_EQ(waitForLines(pkexecRecord()),
        (QStringList { kHelper, QStringLiteral("001a"), QStringLiteral("02b3") }));
    EXPECT_EQ(rulesFiles(), QStringList { kRuleName });

    ASSERT_TRUE(QFile::remove(pkexecRecord()));
    EXPECT_TRUE(PrintServics::installLibusbPrinter(
        QStringLiteral(KIVRA_BIN_DIR), QStringLiteral("kivra_printer_rule"), device));
    EXPECT_FALSE(QFile::exists(pkexecRecord())) << "asked again for a rule in place";
}

// A refused prompt, no pkexec, ids that are no USB ids or a helper name that is a path: false, no rule.
TEST_F(PrinterAccessTest, InstallingFailsWithoutTheRule)
{
    const QString folder = QStringLiteral(KIVRA_BIN_DIR);
    const QString helper = QStringLiteral("kivra_printer_rule");
    // No pkexec at all: PATH holds only the test's empty folder.
    qputenv("PATH", QFile::encodeName(bin()));
    EXPECT_FALSE(PrintServics::installLibusbPrinter(folder, helper, { 26, 691 }));

    ASSERT_TRUE(writeFakePkexec("126"));
    EXPECT_FALSE(PrintServics::installLibusbPrinter(folder, helper, { 26, 691 }));
    EXPECT_TRUE(QFile::exists(pkexecRecord())) << "the prompt was not asked for";

    ASSERT_TRUE(writeFakePkexec());
    ASSERT_TRUE(QFile::remove(pkexecRecord()));
    EXPECT_FALSE(PrintServics::installLibusbPrinter(folder, helper, { 0x10000, 691 }));
    EXPECT_FALSE(PrintServics::installLibusbPrinter(folder, helper, { 26, -1 }));
    EXPECT_FALSE(
        PrintServics::installLibusbPrinter(folder, QStringLiteral("../bin/kivra_printer_rule"), { 26, 691 }));
    EXPECT_FALSE(QFile::exists(pkexecRecord()));
    EXPECT_TRUE(rulesFiles().isEmpty());
}
