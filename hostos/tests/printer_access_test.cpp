// Access to a libusb printer: the helper that writes the device's udev rule as the administrator, and
// the driver installation that runs it through the elevation prompt. The helper writes into a rules
// folder of the test's (KIVRA_UDEV_RULES_DIR, which counts only outside pkexec); a fake pkexec on PATH
// records the command and runs it as the test's own user (root in CI).
#include "hostos/print/print_servics.h"

#include "printer_rule.h"
#include "support/fake_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using hostos::print::PrintServics;

namespace {

const QString kHelper = QStringLiteral(KIVRA_BIN_DIR "/kivra_printer_rule");
// A printer of the drivers pack's list: vendor 0x0416, product 0x5011.
const PrintServics::LibusbDevice kSupportedDevice { 0x0416, 0x5011 };
const QString kVendor = QStringLiteral("0416");
const QString kProduct = QStringLiteral("5011");
const QString kRuleName = QStringLiteral("70-kivra-printer-0416-5011.rules");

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

    struct Run
    {
        int exitCode = -1; // -1 when the program did not end by itself
        QByteArray output;
        QByteArray errors;
    };

    // The program with the test's environment and `extra` variables.
    static Run run(const QString& program, const QStringList& arguments,
        const QMap<QString, QString>& extra = QMap<QString, QString>())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = extra.begin(); it != extra.end(); ++it)
            environment.insert(it.key(), it.value());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        Run result;
        if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit)
            result.exitCode = process.exitCode();
        result.output = process.readAllStandardOutput();
        result.errors = process.readAllStandardError();
        return result;
    }

    // The helper run directly, as pkexec runs it: its exit code.
    int runHelper(const QStringList& arguments) const { return run(kHelper, arguments).exitCode; }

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
    ASSERT_EQ(runHelper({ kVendor, kProduct }), 0);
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
        { kVendor },
        { kVendor, kProduct, QStringLiteral("0001") },
        { QStringLiteral("416"), kProduct },
        { kVendor, QStringLiteral("5011\n") },
        { QStringLiteral("04B8"), QStringLiteral("0202") },
        { QStringLiteral("0x416"), kProduct },
        { QStringLiteral("00416"), kProduct },
        { kVendor, QStringLiteral("501\"") },
        { kVendor, QStringLiteral("5011\", MODE=\"0666") },
        { QStringLiteral("../x"), kProduct },
        { QStringLiteral(""), kProduct },
        { QStringLiteral("--help"), kProduct },
    };
    for (const QStringList& arguments : refused) {
        SCOPED_TRACE(arguments.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(runHelper(arguments), 2);
        EXPECT_TRUE(rulesFiles().isEmpty()) << rulesFiles().join(' ').toStdString();
    }
}

// The printers of the drivers pack's list, as "vendor product" texts of four lower-case digits each.
QList<QStringList> driversPackPrinters()
{
    QList<QStringList> printers;
    const QList<QByteArray> lines = readFile(QStringLiteral(KIVRA_LIBUSB_SUPPORTED_LIST)).split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> ids = line.simplified().replace(' ', "").split(',');
        if (ids.size() == 2)
            printers.append({ QStringLiteral("%1").arg(ids[0].toInt(nullptr, 16), 4, 16, QLatin1Char('0')),
                QStringLiteral("%1").arg(ids[1].toInt(nullptr, 16), 4, 16, QLatin1Char('0')) });
    }
    return printers;
}

// Every printer of the drivers pack gets its rule; any other device, however well its ids are written,
// none.
TEST_F(PrinterAccessTest, TheHelperWritesRulesOnlyForThePrintersOfTheDriversPack)
{
    const QList<QStringList> supported = driversPackPrinters();
    ASSERT_FALSE(supported.isEmpty());
    for (const QStringList& printer : supported) {
        SCOPED_TRACE(printer.join(QLatin1Char(':')).toStdString());
        EXPECT_EQ(runHelper(printer), 0);
        const QString rule = QDir(rules()).filePath(QString::fromStdString(
            hostos::udev::ruleFileName(printer[0].toStdString(), printer[1].toStdString())));
        EXPECT_EQ(readFile(rule),
            QByteArray::fromStdString(
                hostos::udev::ruleText(printer[0].toStdString(), printer[1].toStdString())));
        ASSERT_TRUE(QFile::remove(rule));
    }

    const QStringList others[] = {
        { QStringLiteral("1050"), QStringLiteral("0407") }, // a security key
        { QStringLiteral("ffff"), QStringLiteral("ffff") },
        { QStringLiteral("0000"), QStringLiteral("0000") }, { kProduct, kVendor },
        { kVendor, QStringLiteral("0202") }, // one printer's vendor with another's product
    };
    for (const QStringList& device : others) {
        SCOPED_TRACE(device.join(QLatin1Char(':')).toStdString());
        const Run helper = run(kHelper, device);
        EXPECT_EQ(helper.exitCode, 2);
        EXPECT_EQ(helper.errors,
            "kivra_printer_rule: " + device.join(QLatin1Char(':')).toLatin1()
                + " is not a supported printer; no rule written\n");
        EXPECT_TRUE(rulesFiles().isEmpty()) << rulesFiles().join(' ').toStdString();
    }
}

// Run through pkexec (PKEXEC_UID set) the helper writes into udev's folder whatever KIVRA_UDEV_RULES_DIR
// says. It runs in a mount namespace of its own over an empty udev folder (made on an overlay of /etc
// where the machine has none), so the machine's rules stay untouched.
TEST_F(PrinterAccessTest, UnderPkexecTheHelperWritesOnlyIntoUdevsFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a mount namespace";
    const QString upper = dir.filePath(QStringLiteral("etc-upper"));
    const QString work = dir.filePath(QStringLiteral("etc-work"));
    ASSERT_TRUE(QDir().mkpath(upper) && QDir().mkpath(work));
    const QString script
        = QStringLiteral("set -e\n"
                         "if [ ! -d /etc/udev/rules.d ]; then\n"
                         "  mount -t overlay overlay -o \"lowerdir=/etc,upperdir=$1,workdir=$2\" /etc\n"
                         "  mkdir -p /etc/udev/rules.d\n"
                         "fi\n"
                         "mount -t tmpfs tmpfs /etc/udev/rules.d\n"
                         "shift 2\n"
                         "set +e\n"
                         "\"$@\"\n"
                         "code=$?\n"
                         "cd /etc/udev/rules.d && ls -A && cat -- *\n"
                         "exit $code\n");

    const Run helper = run(QStringLiteral("unshare"),
        { QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
            upper, work, kHelper, kVendor, kProduct },
        { { QStringLiteral("PKEXEC_UID"), QStringLiteral("1000") } });

    EXPECT_EQ(helper.exitCode, 0) << helper.errors.toStdString();
    EXPECT_EQ(helper.output,
        kRuleName.toLatin1() + '\n' + QByteArray::fromStdString(hostos::udev::ruleText("0416", "5011")));
    EXPECT_TRUE(rulesFiles().isEmpty()) << rulesFiles().join(' ').toStdString();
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
    ASSERT_EQ(runHelper({ kVendor, kProduct }), 0);
    EXPECT_EQ(readFile(victim), QByteArray("victim\n"));
    EXPECT_FALSE(QFileInfo(rule).isSymLink());
    EXPECT_EQ(readFile(rule), QByteArray::fromStdString(hostos::udev::ruleText("0416", "5011")));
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

// pkexec runs the helper of the driver folder with the device's ids, the installation waits for it and
// finds the rule in place; a second one asks nothing.
TEST_F(PrinterAccessTest, InstallingRunsTheHelperThroughTheElevationPromptAndFindsTheRule)
{
    ASSERT_TRUE(writeFakePkexec());
    const PrintServics::LibusbDevice device = kSupportedDevice;
    EXPECT_TRUE(PrintServics::installLibusbPrinter(
        QStringLiteral(KIVRA_BIN_DIR), QStringLiteral("kivra_printer_rule"), device));
    EXPECT_EQ(waitForLines(pkexecRecord()), (QStringList { kHelper, kVendor, kProduct }));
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
    EXPECT_FALSE(PrintServics::installLibusbPrinter(folder, helper, kSupportedDevice));

    ASSERT_TRUE(writeFakePkexec("126"));
    EXPECT_FALSE(PrintServics::installLibusbPrinter(folder, helper, kSupportedDevice));
    EXPECT_TRUE(QFile::exists(pkexecRecord())) << "the prompt was not asked for";

    ASSERT_TRUE(writeFakePkexec());
    ASSERT_TRUE(QFile::remove(pkexecRecord()));
    EXPECT_FALSE(PrintServics::installLibusbPrinter(folder, helper, { 0x10000, 0x5011 }));
    EXPECT_FALSE(PrintServics::installLibusbPrinter(folder, helper, { 0x0416, -1 }));
    EXPECT_FALSE(PrintServics::installLibusbPrinter(
        folder, QStringLiteral("../bin/kivra_printer_rule"), kSupportedDevice));
    EXPECT_FALSE(QFile::exists(pkexecRecord()));
    EXPECT_TRUE(rulesFiles().isEmpty());
}
