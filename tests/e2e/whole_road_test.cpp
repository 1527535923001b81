// The whole road of the three programs in real windows: a first start with no profile, adding one, the
// main program with the sample application's self-test, printing through a CUPS queue, pushes, closing,
// a start page that cannot be reached, and the removal of the profile. Run by run_in_netns.sh inside a
// private network namespace with its own CUPS daemon; the pages act by themselves (the "e2e.*" values
// seeded in the environment settings) and report through those values.
#include "support/processes.h"
#include "support/x_windows.h"

#include <loopback_http_server.h>
#include <postway/postway.h>
#include <postway/sender.h>
#include <storeops/db/json_db.h>
#include <storeops/db/json_db_browser.h>
#include <storeops/print_cmd_formater.h>
#include <storeops/printer/printer.h>
#include <testsupport/hang_bound.h>
#include <testsupport/loopback_printer.h>
#include <testsupport/raw_print_queue.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/publish_msg.h>
#include <toolbox/process.h>
#include <toolbox/utility_structs/utility_enum.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

#include <zmq.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using e2e::Processes;
using e2e::XWindow;
using testsupport::kHangBound;

namespace {

const QString kUser = QStringLiteral("kt-user");
const quint16 kInfoPort = 18080;
const QString kRefusedStartUrl = QStringLiteral("http://127.0.0.1:18081/x?a=1&b=2");
const int kLauncherWidth = 312;
const int kLauncherHeight = 455;
const int kMainWidth = 1008;
const int kMainHeight = 665;

// Every operation of the main program's page API; the self-test calls all but the one step 11 calls.
const QStringList kMainOperations = { "pc.browser.forceRefresh", "pc.clipboard.get", "pc.clipboard.set",
    "pc.config.getClientVersion", "pc.config.getConfig", "pc.config.getEnv", "pc.config.setConfig",
    "pc.config.setEnv", "pc.notify.getAvailableTones", "pc.notify.getCurrentTone", "pc.notify.playToneOnce",
    "pc.notify.setCurrentTone", "pc.notify.startFlashWindow", "pc.notify.startPlayTone",
    "pc.notify.stopFlashWindow", "pc.notify.stopPlayTone", "pc.print.disablePrinter",
    "pc.print.enablePrinter", "pc.print.getAvailableLocalPortNames", "pc.print.getBasisPrinter",
    "pc.print.getGlobalPrintSettings", "pc.print.getPrinterSettingsMode", "pc.print.getPrinters",
    "pc.print.hasBasisPrinter", "pc.print.printDineOrder", "pc.print.printOrder", "pc.print.printPhoneOrder",
    "pc.print.printSummary", "pc.print.setPrinterSettingsMode", "pc.print.updateBasisPrinter",
    "pc.print.updateGlobalPrintSettings", "pc.print.updatePrinter", "pc.profile.addProfile",
    "pc.profile.getCurrentProfile", "pc.profile.getProfiles", "pc.profile.removeCurrentProfile",
    "pc.profile.removeProfile", "pc.profile.updateCurrentProfile", "pc.system.launchDefaultBrowser",
    "pc.system.launchDeviceManager", "pc.system.launchPrinterPanel", "pc.window.openCEFDialog",
    "pc.window.setStatusBarMaskVisible" };
// The launcher page's operations its table calls (besides openAddProfileDlg and window.close, which
// steps 2 and 3 show by their effect), and a name in the wrong case, which it must not answer.
const QStringList kLauncherOperations = { "pc.config.getEnv", "pc.config.setEnv", "pc.profile.addProfile",
    "pc.profile.getProfiles", "pc.profile.launchProfile", "pc.profile.removeProfile",
    "pc.system.createTagForIgnoreCertificateError", "pc.Profile.getProfiles" };
const QStringList kCertificateMarkers
    = { "ignore_certificate_error_tag", "ignore_certicifate_tag", "ignore_certicifate_error_tag" };

QJsonObject readObject(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

bool writeObject(const QString& path, const QJsonObject& object)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0 && file.commit();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string filesUnder(const QString& folder)
{
    std::string names;
    QDirIterator files(
        folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        names += files.next().mid(folder.size()).toStdString() + " ";
    return names;
}

// The dummy login key the sample application's scripted mode adds its profile with, as its self-test
// script holds it.
QByteArray scriptedLoginKey()
{
    const QRegularExpression key(QStringLiteral("var DUMMY_KEY = '([^']+)';"));
    const QString script
        = QString::fromUtf8(readFile(QStringLiteral(KIVRA_SOURCE_DIR "/webapp/dist/js/selftest.js")));
    return key.match(script).captured(1).toUtf8();
}

QByteArray documentBytes(const QByteArray& receipt)
{
    const hostos::print::Document document = storeops::Printer::buildDocument(receipt);
    return QByteArray(static_cast<const char*>(document.content()), document.contentLength());
}

// Listening TCP ports of this network namespace.
std::set<int> listeningPorts()
{
    std::set<int> ports;
    for (const char* table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        std::ifstream file(table);
        std::string line;
        std::getline(file, line);
        while (std::getline(file, line)) {
            // "sl local_address rem_address st ...": local "0100007F:4E20", state 0A is LISTEN.
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const std::size_t colon = local.rfind(':');
            if (state == "0A" && colon != std::string::npos)
                ports.insert(std::stoi(local.substr(colon + 1), nullptr, 16));
        }
    }
    return ports;
}

struct FileStamp
{
    ino_t inode = 0;
    timespec modified {};
    bool operator==(const FileStamp& other) const
    {
        return inode == other.inode && modified.tv_sec == other.modified.tv_sec
            && modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileStamp stampOf(const QString& path)
{
    struct stat info
    {
    };
    FileStamp stamp;
    if (stat(QFile::encodeName(path).constData(), &info) == 0) {
        stamp.inode = info.st_ino;
        stamp.modified = info.st_mtim;
    }
    return stamp;
}

class WholeRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("KIVRA_E2E_NETNS"))
            GTEST_SKIP() << "runs only inside the network namespace of tests/e2e/run_in_netns.sh (as root)";
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (scripts/test.sh starts one)";
        const QString cups = testsupport::cupsServerMissingReason();
        if (!cups.isEmpty())
            GTEST_SKIP() << cups.toStdString();
        for (const char* tool : { "xwininfo", "xprop", "lpadmin", "lpstat" }) {
            if (Processes::runTool({ "sh", "-c", std::string("command -v ") + tool }).status != 0)
                GTEST_SKIP() << tool << " is missing";
        }
        PostwayNameSpace::Postway::Init(&context_);
        ASSERT_TRUE(Processes::adoptOrphans());
        ASSERT_TRUE(root_.isValid());
        makeFolders();
        copyPrograms();
        seedSettings();

        info_ = std::make_unique<LoopbackHttpServer>(kInfoPort);
        ASSERT_TRUE(info_->isListening());
        LoopbackHttpServer::Response noUpdate;
        noUpdate.body = R"({"data": {}})";
        info_->setResponse("/info", noUpdate);

        printer_ = std::make_unique<testsupport::LoopbackPrinter>(
            testsupport::LoopbackPrinter::Mode::CloseAfterDelay, 2s);
        ASSERT_TRUE(printer_->isListening());
        queue_ = std::make_unique<testsupport::RawPrintQueue>(
            QString::fromLatin1(printer_->deviceUri()), QStringLiteral("KT"));
        ASSERT_TRUE(queue_->isReady()) << queue_->error().toStdString();
    }

    void TearDown() override
    {
        // Whatever a failed step left running stops here, by PID.
        if (!marker_.empty())
            processes_.stop(Processes::runningWithEnvironment(marker_));
        processes_.reap();
        queue_.reset();
        PostwayNameSpace::Postway::Init(nullptr);
    }

    QString folder(const char* name) const { return root_.filePath(QString::fromLatin1(name)); }
    QString program(const char* name) const { return programDir_ + QLatin1Char('/') + QLatin1String(name); }
    QString appData() const { return folder("data") + QStringLiteral("/Dumel/Kivra"); }
    QString profileFolder(int id) const
    {
        return appData() + QStringLiteral("/Profiles/") + QString::number(id);
    }

    void makeFolders()
    {
        for (const char* name : { "home", "config", "data", "cache", "runtime", "tmp", "stubs", "program" }) {
            ASSERT_TRUE(QDir().mkpath(folder(name)));
            ASSERT_TRUE(
                QFile::setPermissions(folder(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        programDir_ = folder("program");
        const std::pair<const char*, QString> environment[]
            = { { "HOME", folder("home") }, { "XDG_CONFIG_HOME", folder("config") },
                  { "XDG_DATA_HOME", folder("data") }, { "XDG_CACHE_HOME", folder("cache") },
                  { "XDG_RUNTIME_DIR", folder("runtime") }, { "TMPDIR", folder("tmp") },
                  { "TZ", QStringLiteral("Asia/Shanghai") }, { "QT_QPA_PLATFORM", QStringLiteral("xcb") },
                  { "QTWEBENGINE_CHROMIUM_FLAGS", QStringLiteral("--disable-gpu") },
                  { "PATH", folder("stubs") + QLatin1Char(':') + qEnvironmentVariable("PATH") } };
        for (const auto& [name, value] : environment)
            ASSERT_EQ(setenv(name, QFile::encodeName(value).constData(), 1), 0);
        // Every process of the run carries this entry, so that the end can tell that none is left.
        marker_ = "KIVRA_E2E_RUN=" + std::to_string(getpid());
        ASSERT_EQ(setenv("KIVRA_E2E_RUN", std::to_string(getpid()).c_str(), 1), 0);

        // The system browser: records what it was asked to open.
        const QString stub = folder("stubs") + QStringLiteral("/xdg-open");
        QFile script(stub);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >>\"" + QFile::encodeName(folder("stubs"))
            + "/xdg-open.calls\"\n");
        script.close();
        ASSERT_TRUE(QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void copyPrograms()
    {
        for (const char* name : { "kivra_launcher", "kivra_agent", "Kivra" }) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/") + QLatin1String(name), program(name)))
                << name;
            ASSERT_TRUE(QFile::setPermissions(program(name),
                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
        }
        const QDir packs(QStringLiteral(KIVRA_BIN_DIR "/Resources"));
        ASSERT_TRUE(QDir().mkpath(programDir_ + QStringLiteral("/Resources")));
        for (const QString& name : packs.entryList(QDir::Files)) {
            ASSERT_TRUE(
                QFile::copy(packs.filePath(name), programDir_ + QStringLiteral("/Resources/") + name));
        }
        ASSERT_TRUE(QFile::exists(programDir_ + QStringLiteral("/Resources/sorbane.pak")));
    }

    // The basis settings name the loopback update server; the environment settings carry the scripted
    // run's values. The agent installs the rest from the pack at its first start.
    void seedSettings()
    {
        ASSERT_TRUE(QDir().mkpath(appData()));
        QJsonObject basis
            = readObject(QStringLiteral(KIVRA_SOURCE_DIR "/webapp/setting/Settings-Basis.json"));
        ASSERT_FALSE(basis.isEmpty());
        basis.insert(QStringLiteral("capi_url"), QStringLiteral("http://127.0.0.1:%1").arg(kInfoPort));
        ASSERT_TRUE(writeObject(appData() + QStringLiteral("/Settings-Basis.json"), basis));
        const QJsonObject env { { "e2e.user", kUser },
            { "e2e.names",
                QString::fromUtf8(QJsonDocument(QJsonArray { "A", "B" }).toJson(QJsonDocument::Compact)) } };
        ASSERT_TRUE(writeObject(appData() + QStringLiteral("/Settings-Env.json"), env));
    }

    QString envValue(const char* name) const
    {
        return readObject(appData() + QStringLiteral("/Settings-Env.json"))
            .value(QLatin1String(name))
            .toString();
    }

    QJsonObject envObject(const char* name) const
    {
        return QJsonDocument::fromJson(envValue(name).toUtf8()).object();
    }

    // The operations a page's self-test table under the name says it called; the table lists no failure.
    QStringList calledOperations(const char* name) const
    {
        const QJsonObject table = envObject(name);
        EXPECT_EQ(table.value(QStringLiteral("failures")).toArray(), QJsonArray())
            << envValue(name).toStdString();
        QStringList called;
        for (const QJsonValue& operation : table.value(QStringLiteral("called")).toArray())
            called << operation.toString();
        return called;
    }

    // Polls until the condition holds, collecting ended children meanwhile.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            processes_.reap();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(100ms);
        }
    }

    pid_t waitForOne(const char* name, std::chrono::milliseconds bound)
    {
        std::set<pid_t> found;
        waitFor(
            [&] {
                found = Processes::runningExecutable(QFile::encodeName(program(name)).toStdString());
                return found.size() == 1;
            },
            bound);
        if (found.size() == 1)
            return *found.begin();
        ADD_FAILURE() << found.size() << " running " << name << "\n" << describeRun();
        return -1;
    }

    // The run's processes and the ends of its programs' logs, for a failure that needs them.
    std::string describeRun() const
    {
        std::string text = "processes of the run (pid state parent executable):\n";
        for (const pid_t pid : Processes::runningWithEnvironment(marker_))
            text += "  " + Processes::describe(pid) + "\n";
        QDirIterator files(programDir_, QDir::Files);
        while (files.hasNext()) {
            const QString path = files.next();
            if (!path.contains(QStringLiteral("_log")))
                continue;
            const QList<QByteArray> lines = readFile(path).split('\n');
            text += path.toStdString() + ", its last lines:\n";
            for (int i = std::max(0, lines.size() - 40); i < lines.size(); ++i)
                text += "  " + lines[i].toStdString() + "\n";
        }
        return text;
    }

    // The wait status of a process of the run, once it ended; -1 when it did not in time.
    int exitStatus(pid_t pid, std::chrono::milliseconds bound)
    {
        int status = -1;
        return processes_.waitForExit(pid, static_cast<int>(bound.count()), status) ? status : -1;
    }

    std::vector<XWindow> windowsOf(pid_t pid) const { return e2e::viewableWindows({ pid }); }

    // A browser window shows its page in a tool window of its own over its main area: only the frames
    // of the launcher's size are its windows.
    std::vector<XWindow> launcherWindowsOf(pid_t pid) const
    {
        std::vector<XWindow> windows = windowsOf(pid);
        windows.erase(std::remove_if(windows.begin(), windows.end(),
                          [](const XWindow& window) {
                              return window.width != kLauncherWidth || window.height != kLauncherHeight;
                          }),
            windows.end());
        return windows;
    }

    void push(const std::vector<QString>& texts, const char* topic = "pushMsgToBrowser")
    {
        PostwayNameSpace::Sender sender(
            &context_, ZMQ_PUSH, toolbox::Config::get()->serverSendPort(), L"e2e");
        for (const QString& text : texts) {
            toolbox::ipc_define::PublishMsg message { QLatin1String(topic) };
            if (!text.isNull())
                message.addArgument(text);
            ASSERT_TRUE(sender.SendMsg({ std::to_string(profile_), message.toStdString() }, 2000, {}));
        }
    }

    QTemporaryDir root_ { QStringLiteral("/tmp/kivra-e2e-run.XXXXXX") };
    QString programDir_;
    std::string marker_;
    Processes processes_;
    std::unique_ptr<LoopbackHttpServer> info_;
    std::unique_ptr<testsupport::LoopbackPrinter> printer_;
    std::unique_ptr<testsupport::RawPrintQueue> queue_;
    zmq::context_t context_ { 1, 1023 }; // the bus context of the pushes
    int profile_ = -1;
};

TEST_F(WholeRoad, FromTheFirstStartToTheRemovalOfTheProfile)
{
    const e2e::ScreenSize screen = e2e::screenSize();
    ASSERT_GT(screen.width, 0);

    // 1. The launcher with no agent yet: it starts the agent, which holds its lock and asks the update
    // server once; the launcher shows the first add-profile page in a centred window.
    const pid_t launcher = Processes::start(
        QFile::encodeName(program("kivra_launcher")).toStdString(), {}, programDir_.toStdString());
    ASSERT_GT(launcher, 0);
    ASSERT_TRUE(waitFor([] { return toolbox::process::hasServiceRunning(); }, kHangBound))
        << "the agent holds no lock";
    const pid_t agent = waitForOne("kivra_agent", kHangBound);
    ASSERT_GT(agent, 0);
    std::vector<XWindow> first;
    ASSERT_TRUE(waitFor(
        [&] {
            first = launcherWindowsOf(launcher);
            return first.size() == 1;
        },
        120s))
        << "no " << kLauncherWidth << "x" << kLauncherHeight
        << " window: " << e2e::describe(windowsOf(launcher));
    EXPECT_TRUE(e2e::isCentred(first[0], screen)) << e2e::describe(first);

    // 2. The launcher's table runs on "#/login/add?init=true"; a second add-profile window opens, and
    // closing it leaves the first.
    bool sawSecond = false;
    bool sawFirstAlone = false;
    std::vector<XWindow> seen;
    std::vector<std::string> states; // each change of the launcher's windows, for the failure message
    ASSERT_TRUE(waitFor(
        [&] {
            seen = launcherWindowsOf(launcher);
            const std::string state = e2e::describe(seen);
            if (states.empty() || states.back() != state)
                states.push_back(state);
            if (seen.size() == 2)
                sawSecond = true;
            if (sawSecond && seen.size() == 1 && seen[0].id == first[0].id)
                sawFirstAlone = true;
            return sawFirstAlone || !envValue("e2e.profile").isEmpty();
        },
        120s))
        << e2e::describe(seen);
    std::string timeline;
    for (const std::string& state : states)
        timeline += "[" + state + "] ";
    EXPECT_TRUE(sawSecond) << timeline;
    EXPECT_TRUE(sawFirstAlone) << timeline;
    const QStringList launcherCalled = calledOperations("e2e.launcher");
    for (const QString& name : kLauncherOperations)
        EXPECT_TRUE(launcherCalled.contains(name)) << name.toStdString();
    EXPECT_EQ(envValue("e2e.addDialog"), QStringLiteral("closing"));
    for (const QString& marker : kCertificateMarkers)
        EXPECT_FALSE(QFile::exists(programDir_ + QLatin1Char('/') + marker)) << marker.toStdString();
    ASSERT_TRUE(waitFor([&] { return !info_->requests().empty(); }, kHangBound));
    EXPECT_EQ(info_->requests().size(), 1u);
    EXPECT_TRUE(info_->requests().front().path.startsWith("/info?"))
        << info_->requests().front().path.toStdString();

    // 3. The page adds the profile and starts it: the launcher ends with 0 and the main program runs
    // for that profile in the program folder.
    ASSERT_TRUE(waitFor([&] { return !envValue("e2e.profile").isEmpty(); }, kHangBound));
    bool numeric = false;
    profile_ = envValue("e2e.profile").toInt(&numeric);
    ASSERT_TRUE(numeric && profile_ >= 0) << envValue("e2e.profile").toStdString();
    const int launcherStatus = exitStatus(launcher, kHangBound);
    EXPECT_TRUE(WIFEXITED(launcherStatus) && WEXITSTATUS(launcherStatus) == 0) << launcherStatus;
    const QJsonObject local = readObject(profileFolder(profile_) + QStringLiteral("/Settings-Local.json"));
    EXPECT_EQ(local.value(QStringLiteral("username")).toString(), kUser);
    const QByteArray loginKey = scriptedLoginKey();
    ASSERT_FALSE(loginKey.isEmpty());
    EXPECT_EQ(local.value(QStringLiteral("ksid")).toString().toUtf8(), loginKey);
    EXPECT_EQ(local.value(QStringLiteral("restaurantNames")).toArray(), (QJsonArray { "A", "B" }));
    const pid_t kivra = waitForOne("Kivra", kHangBound);
    ASSERT_GT(kivra, 0);
    EXPECT_EQ(Processes::commandLine(kivra),
        (std::vector<std::string> {
            program("Kivra").toStdString(), "--profile=" + std::to_string(profile_) }));
    EXPECT_EQ(Processes::workingFolder(kivra), programDir_.toStdString());

    // 4. The main window at its stored size, centred; the page sees its profile, and then the printer.
    std::vector<XWindow> mainWindows;
    const auto isMainWindow
        = [](const XWindow& window) { return window.width == kMainWidth && window.height == kMainHeight; };
    EXPECT_TRUE(waitFor(
        [&] {
            mainWindows = windowsOf(kivra);
            return std::any_of(mainWindows.begin(), mainWindows.end(), isMainWindow);
        },
        120s))
        << e2e::describe(mainWindows);
    for (const XWindow& window : mainWindows) {
        if (isMainWindow(window)) {
            EXPECT_TRUE(e2e::isCentred(window, screen)) << e2e::describe(mainWindows);
        }
    }
    ASSERT_TRUE(waitFor([&] { return !envValue("e2e.main").isEmpty(); }, kHangBound));
    const QJsonObject mainSeen = envObject("e2e.main");
    EXPECT_EQ(mainSeen.value(QStringLiteral("id")).toInt(-1), profile_);
    EXPECT_TRUE(mainSeen.value(QStringLiteral("isCurrent")).toBool());
    EXPECT_TRUE(waitFor(
        [&] {
            return envObject("e2e.main")
                .value(QStringLiteral("printers"))
                .toArray()
                .contains(QStringLiteral("KT"));
        },
        120s))
        << envValue("e2e.main").toStdString();

    // 5. The self-test: every operation answers as it should, the dialog opened, the page reloaded.
    ASSERT_TRUE(waitFor(
        [&] {
            return envObject("e2e.selftest").value(QStringLiteral("state")).toString()
                == QLatin1String("done");
        },
        180s))
        << envValue("e2e.selftest").toStdString();
    const QStringList called = calledOperations("e2e.selftest");
    for (const QString& name : kMainOperations) {
        if (name != QLatin1String("pc.profile.removeCurrentProfile")) {
            EXPECT_TRUE(called.contains(name)) << name.toStdString();
        }
    }
    EXPECT_EQ(envValue("e2e.dialog"), QStringLiteral("opened:selftest"));
    EXPECT_EQ(envValue("e2e.reloaded"), QStringLiteral("true"));
    EXPECT_FALSE(readFile(folder("stubs") + QStringLiteral("/xdg-open.calls")).isEmpty());

    // Between the launcher's end and the main program's lock no client held a lock: the first agent
    // stayed all along.
    EXPECT_EQ(Processes::runningExecutable(QFile::encodeName(program("kivra_agent")).toStdString()),
        std::set<pid_t> { agent })
        << describeRun();

    // The bus ports, read while the agent runs.
    toolbox::Config* ports = toolbox::Config::get();
    const std::set<int> busPorts { ports->serverRecvPort(), ports->serverSendPort(), ports->clientRecvPort(),
        ports->clientSendPort() };

    // 6. Four receipts: the order's reply waits until the printer finished it, the others answer at once.
    // Each job is what the formatter makes of the same inputs with the profile's settings.
    struct Receipt
    {
        const char* key;
        const char* folder;
        const char* file;
        int type; // an order type, or -1 for the summary
    };
    const Receipt receipts[]
        = { { "e2e.print", "online_58_normal_barcode", "order.json", toolbox::utility_enum::Order },
              { "e2e.dine", "dine_80_without_table", "order.json", toolbox::utility_enum::DineOrder },
              { "e2e.phone", "phone_80_normal_barcode", "order.json", toolbox::utility_enum::PhoneOrder },
              { "e2e.summary", "summary_58_discount_two_copies", "summary.json", -1 } };
    // This process's settings store reads the files the agent keeps; nothing changes them meanwhile. The
    // summary goes to the first stored printer, the orders with the profile's basis settings.
    std::vector<QByteArray> expected;
    const auto settings = storeops::Printer::getBasisSummaryPrintSettings(profile_);
    const auto stored = storeops::json_db::JsonDB::browser()->printerList();
    ASSERT_FALSE(stored.isEmpty());
    for (const Receipt& receipt : receipts) {
        const QString dir = QStringLiteral(E2E_RECEIPTS_DIR "/") + QLatin1String(receipt.folder);
        const QString restaurant = QString::fromUtf8(readFile(dir + QStringLiteral("/restaurant.json")));
        const QString input
            = QString::fromUtf8(readFile(dir + QLatin1Char('/') + QLatin1String(receipt.file)));
        const QByteArray bytes = receipt.type < 0
            ? storeops::print_cmd_formater::formatSummary(restaurant, input, stored.first())
            : storeops::print_cmd_formater::formatOrder(
                restaurant, input, static_cast<toolbox::utility_enum::OrderType>(receipt.type), settings);
        ASSERT_FALSE(bytes.isEmpty()) << receipt.folder << " with " << settings.toJson().toStdString();
        expected.push_back(documentBytes(bytes));
    }
    push({ QStringLiteral(R"({"e2e":"print"})") });
    // The spooler may hand the four jobs over in another order; each must arrive exactly once.
    std::vector<QByteArray> missing = expected;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QByteArray document;
        ASSERT_TRUE(printer_->waitForDocument(document, kHangBound)) << i << " documents arrived";
        // The printer holds each connection for 2 s after its end: the order is not reported yet.
        if (document == expected[0]) {
            EXPECT_EQ(envValue("e2e.print"), QString());
        }
        const auto match = std::find(missing.begin(), missing.end(), document);
        EXPECT_NE(match, missing.end())
            << "a job no receipt of the run makes: " << document.left(64).toHex().toStdString();
        if (match != missing.end())
            missing.erase(match);
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(std::count(missing.begin(), missing.end(), expected[i]), 0)
            << receipts[i].folder << " did not arrive";
    }
    ASSERT_TRUE(waitFor([&] { return !envValue("e2e.print").isEmpty(); }, kHangBound));
    for (const Receipt& receipt : receipts) {
        const QString value = envValue(receipt.key);
        EXPECT_TRUE(value.startsWith(QStringLiteral("true:"))) << receipt.key << " " << value.toStdString();
    }
    EXPECT_TRUE(envValue("e2e.print").startsWith(QStringLiteral("true:print-print-")))
        << envValue("e2e.print").toStdString();

    // 7. A printer that never finishes: the spooler cancels the job and the order is reported failed;
    // no job is left in the queue.
    testsupport::LoopbackPrinter stuck(testsupport::LoopbackPrinter::Mode::KeepOpen);
    ASSERT_TRUE(stuck.isListening());
    ASSERT_EQ(Processes::runTool({ "lpadmin", "-p", "KT", "-v", stuck.deviceUri().toStdString() }).status, 0);
    const QString printed = envValue("e2e.print");
    push({ QStringLiteral(R"({"e2e":"printOrder"})") });
    ASSERT_TRUE(waitFor([&] { return envValue("e2e.print") != printed; }, 120s));
    EXPECT_TRUE(envValue("e2e.print").startsWith(QStringLiteral("false:print-print-")))
        << envValue("e2e.print").toStdString();
    EXPECT_TRUE(waitFor(
        [] {
            return Processes::runTool({ "lpstat", "-o" }).output.empty();
        },
        kHangBound))
        << Processes::runTool({ "lpstat", "-o" }).output;

    // 8. Pushes reach the page as they were sent; a text that is no JSON reaches nothing and opens no
    // window. No log holds the login key.
    const QString pushed = QStringLiteral(R"({"kind":"新订单","order":{"id":"A-1","note":"少辣，不要葱"}})");
    push({ pushed });
    ASSERT_TRUE(waitFor([&] { return envValue("e2e.push") == pushed; }, kHangBound))
        << envValue("e2e.push").toStdString();
    const std::vector<XWindow> before = windowsOf(kivra);
    const QString after = QStringLiteral(R"({"after":"alert"})");
    push({ QStringLiteral("alert(1)"), after });
    ASSERT_TRUE(waitFor([&] { return envValue("e2e.push") == after; }, kHangBound))
        << envValue("e2e.push").toStdString();
    EXPECT_EQ(windowsOf(kivra).size(), before.size()) << e2e::describe(windowsOf(kivra));
    QDirIterator files(programDir_, QDir::Files, QDirIterator::Subdirectories);
    int logs = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        if (!path.contains(QStringLiteral("_log")))
            continue;
        ++logs;
        EXPECT_FALSE(readFile(path).contains(loginKey)) << path.toStdString();
    }
    EXPECT_GT(logs, 0);

    // 9. closeApp: the main program stores its window and ends with 0, then the agent, idle, with 0.
    const QString runtime = profileFolder(profile_) + QStringLiteral("/Settings-Runtime.json");
    const FileStamp runtimeBefore = stampOf(runtime);
    push({ QString() }, "closeApp");
    const int kivraStatus = exitStatus(kivra, kHangBound);
    EXPECT_TRUE(WIFEXITED(kivraStatus) && WEXITSTATUS(kivraStatus) == 0) << kivraStatus;
    EXPECT_FALSE(stampOf(runtime) == runtimeBefore);
    EXPECT_FALSE(QFile::exists(programDir_ + QStringLiteral("/kivra_log_") + QString::number(profile_)));
    const int agentStatus = exitStatus(agent, kHangBound);
    EXPECT_TRUE(WIFEXITED(agentStatus) && WEXITSTATUS(agentStatus) == 0) << agentStatus << "\n"
                                                                         << describeRun();
    EXPECT_FALSE(QFile::exists(programDir_ + QStringLiteral("/service_log")));
    const std::set<int> listening = listeningPorts();
    for (const int port : busPorts)
        EXPECT_EQ(listening.count(port), 0u) << port;

    // 10. A start page that refuses connections: the launcher starts the profile and ends with 255
    // without a window; the main program shows the error route, whose retry is the address again.
    QJsonObject app = readObject(appData() + QStringLiteral("/Settings-App.json"));
    QJsonObject basis = app.value(QStringLiteral("basis")).toObject();
    basis.insert(QStringLiteral("start_url"), kRefusedStartUrl);
    app.insert(QStringLiteral("basis"), basis);
    ASSERT_TRUE(writeObject(appData() + QStringLiteral("/Settings-App.json"), app));
    const pid_t launcher2 = Processes::start(
        QFile::encodeName(program("kivra_launcher")).toStdString(), {}, programDir_.toStdString());
    ASSERT_GT(launcher2, 0);
    bool launcherWindow = false;
    ASSERT_TRUE(waitFor(
        [&] {
            launcherWindow = launcherWindow || !windowsOf(launcher2).empty();
            return processes_.hasExited(launcher2);
        },
        kHangBound));
    const int launcher2Status = exitStatus(launcher2, 1s);
    EXPECT_TRUE(WIFEXITED(launcher2Status) && WEXITSTATUS(launcher2Status) == 255) << launcher2Status;
    EXPECT_FALSE(launcherWindow);
    const pid_t agent2 = waitForOne("kivra_agent", kHangBound);
    const pid_t kivra2 = waitForOne("Kivra", kHangBound);
    ASSERT_GT(agent2, 0);
    ASSERT_GT(kivra2, 0);
    ASSERT_TRUE(waitFor([&] { return !envValue("e2e.error").isEmpty(); }, 120s));
    const QString route = envValue("e2e.errorRoute");
    const QString routeStart = QStringLiteral("#/error/server?code=-102&message=ERR_CONNECTION_REFUSED&url=");
    EXPECT_TRUE(route.startsWith(routeStart)) << route.toStdString();
    // The main program loads its start address with a "_dc" stamp of its own; the retry renews it.
    const QRegularExpression stamped(
        QStringLiteral("^") + QRegularExpression::escape(kRefusedStartUrl) + QStringLiteral("&_dc=\\d+$"));
    EXPECT_TRUE(stamped.match(QUrl::fromPercentEncoding(route.mid(routeStart.size()).toUtf8())).hasMatch())
        << route.toStdString();
    EXPECT_TRUE(stamped.match(envValue("e2e.error")).hasMatch()) << envValue("e2e.error").toStdString();

    // 11. The error page removes its profile: the main program ends with 0, the profile is gone, the
    // agent ends with 0 and nothing of the run is left.
    push({ QStringLiteral(R"({"e2e":"removeCurrentProfile"})") });
    const int kivra2Status = exitStatus(kivra2, kHangBound);
    EXPECT_TRUE(WIFEXITED(kivra2Status) && WEXITSTATUS(kivra2Status) == 0) << kivra2Status;
    EXPECT_FALSE(QFileInfo::exists(profileFolder(profile_))) << filesUnder(profileFolder(profile_));
    EXPECT_FALSE(readObject(appData() + QStringLiteral("/Settings-App.json"))
                     .value(QStringLiteral("profiles"))
                     .toObject()
                     .contains(QString::number(profile_)));
    const int agent2Status = exitStatus(agent2, kHangBound);
    EXPECT_TRUE(WIFEXITED(agent2Status) && WEXITSTATUS(agent2Status) == 0) << agent2Status;
    std::set<pid_t> left;
    EXPECT_TRUE(waitFor(
        [&] {
            left = Processes::runningWithEnvironment(marker_);
            return left.empty();
        },
        kHangBound))
        << left.size() << " processes left";
}

} // namespace
