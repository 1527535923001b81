#include "support/operations_fixture.h"

#include "server_thread/server_thread.h"
#include "thrift_handler/operation_seams.h"
#include "work_thread/work_thread_manager.h"

#include <storeops/profile/profile_manager.h>
#include <storeops/service_utility.h>
#include <toolbox/kivra_path_info.h>
#include <toolbox/stored_text_limits.h>
#include <toolbox/utility_structs/profile_info.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSharedPointer>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace agent_test;
using storeops::ProfileManager;

namespace {

const QString kLauncher = QStringLiteral("KV_LAUNCHER_NAME");
const QString kProfilesChanged = QStringLiteral("pc.profile.profilesHasChanged");

// The page message inside a "pushMsgToBrowser" notification, empty for any other topic.
QString pageMessage(const toolbox::ipc_define::PublishMsg& message)
{
    if (message.topic() != QLatin1String("pushMsgToBrowser"))
        return QString();
    return jsonObject(message.argumentAt(0).toString().toStdString()).value("name").toString();
}

QStringList pageMessages(const BusTopics& bus, const QString& target)
{
    QStringList names;
    for (const auto& message : bus.received(target))
        names << pageMessage(message);
    return names;
}

QString autostartEntry()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/青禾桌商家版.desktop");
}

QString autostartExec()
{
    QFile file(autostartEntry());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return QString();
}

class ProfileOperations : public OperationsTest
{
};

} // namespace

TEST_F(ProfileOperations, RefusedArgumentsAndUnknownProfiles)
{
    const int id = addProfile(QStringLiteral("shop"));
    ASSERT_GT(id, 0);
    const QString windowJson = QStringLiteral(R"({"x": 5})");
    const CallCase cases[] = {
        { "heartBeat", {}, true, {} },
        { "heartBeat", { 1, 2 }, true, {} },
        { "heartBeat", { "x" }, true, {} },
        { "heartBeat", { 99 }, false, { false } },
        { "getWindowInfo", { 99 }, false, { "" } },
        { "getUserConfig", { 99 }, false, { "" } },
        { "getWindowInfo", {}, true, {} },
        { "setWindowInfo", { id, windowJson, 3 }, true, {} },
        { "setWindowInfo", { "x", windowJson }, true, {} },
        { "setWindowInfo", { 99, windowJson }, false, { false } },
        { "setUserConfig", { id }, true, {} },
        { "setUserConfig", { 99, "{}" }, false, { false } },
        { "getProfile", { -1 }, false, {} },
        { "getProfile", { 99 }, false, {} },
        { "launchApp", { 99 }, false, { false } },
        { "launchApp", {}, false, { false } },
        { "removeProfile", {}, true, {} },
        { "appExiting", { "x" }, true, {} },
        { "modifyProfile", { "" }, false, { false } },
        { "modifyProfile", { R"({"id": 99, "username": "u"})" }, false, { false } },
        { "getEnvVaule", { "a", "b" }, true, {} },
        { "getEnvVaule", { "missing" }, false, { "" } },
        { "setEnvVaule", { "a" }, true, {} },
    };
    for (const CallCase& c : cases)
        expectReply(c);
    EXPECT_TRUE(startedProfiles().isEmpty());
    EXPECT_FALSE(ProfileManager::profile(id)->isUsing()) << "nothing marked the known profile in use";
}

TEST_F(ProfileOperations, HeartBeatMarksAProfileInUseForFiveSeconds)
{
    const int id = addProfile(QStringLiteral("shop"));
    EXPECT_EQ(results(call("heartBeat", { id })), (QJsonArray { true }));
    EXPECT_TRUE(ProfileManager::profile(id)->isUsing());
    clock->advance(5001);
    EXPECT_FALSE(ProfileManager::profile(id)->isUsing());
}

TEST_F(ProfileOperations, WindowUserConfigAndEnvironmentValuesAreStored)
{
    const int id = addProfile(QStringLiteral("shop"));
    toolbox::utility_structs::WindowInfo window;
    window.x = 40;
    window.width = 1200;
    window.maximize = true;
    EXPECT_EQ(results(call("setWindowInfo", { id, window.toJson() })), (QJsonArray { true }));
    EXPECT_EQ(results(call("getWindowInfo", { QString::number(id) })), (QJsonArray { window.toJson() }));

    toolbox::utility_structs::UserConfig config;
    config.closeButtonAction = QStringLiteral("minimize");
    config.isLaunchAfterSystemStartupEnabled = false;
    EXPECT_EQ(results(call("setUserConfig", { id, config.toJson() })), (QJsonArray { true }));
    EXPECT_EQ(results(call("getUserConfig", { id })), (QJsonArray { config.toJson() }));
    EXPECT_FALSE(QFileInfo::exists(autostartEntry())) << "no profile wants to start with the system";

    EXPECT_EQ(results(call("setEnvVaule", { "region", "south" })), (QJsonArray { true }));
    EXPECT_EQ(results(call("getEnvVaule", { "region" })), (QJsonArray { "south" }));
}

// A page stored values of 30 MB under new names: the file grew by each and every call logged the value
// whole, twice. The store refuses a value too large to keep and says why, and the call's entries keep the
// start of each text they quote: a few kilobytes in all. A login key where a text is cut stays masked.
TEST_F(ProfileOperations, AValueTooLargeToKeepIsRefusedAndItsCallLogsAFewKilobytes)
{
    QString secret = QStringLiteral("K3Y-");
    for (unsigned seed = 60; secret.size() < 200; seed = seed * 1103515245u + 12345u)
        secret += QChar('A' + (seed >> 16) % 26);
    // The key runs across the place where the log cuts the value and the request that carries it.
    const QString value = QString(1900, QLatin1Char('p')) + QStringLiteral(R"({"ksid":")") + secret
        + QStringLiteral(R"("})") + QString(4 * 1024 * 1024, QLatin1Char('q'));
    LogCapture log;
    const QJsonObject refused = call("setEnvVaule", { "menu", value });
    EXPECT_EQ(refused.value("success"), QJsonValue(false));
    EXPECT_EQ(refused.value("error"), QJsonValue("value is larger than 1 MiB."));
    EXPECT_EQ(results(call("getEnvVaule", { "menu" })), (QJsonArray { "" }));

    const QString written = log.all();
    EXPECT_LT(written.size(), 12 * 1024) << written.left(20000).toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("more than the 1048576 each may take; the name: menu")));
    EXPECT_TRUE(written.contains(QStringLiteral("chars in all>")));
    for (int i = 0; i + 6 <= secret.size(); ++i)
        ASSERT_FALSE(written.contains(secret.mid(i, 6))) << secret.mid(i, 6).toStdString();
}

// A client that did not check them (an older one, or one of another maker) still cannot store texts above
// their bounds: the agent refuses the request, stores nothing, and its reply says why in the words the
// page would hear from the programs.
TEST_F(ProfileOperations, TextsAboveTheirBoundsAreRefusedWithTheReason)
{
    const int id = addProfile(QStringLiteral("shop"));
    ASSERT_GT(id, 0);
    storePrinters(1);
    const QJsonArray printSettings = results(call("getPrinterGlobalSettings"));
    toolbox::utility_structs::ProfileInfo big;
    big.username = QString(2 * 1024 * 1024, QLatin1Char('u'));
    big.ksid = QStringLiteral("key");
    toolbox::utility_structs::ProfileInfo names;
    names.id = id;
    names.username = QStringLiteral("shop");
    names.ksid = QStringLiteral("key");
    for (int i = 0; i < 1000; ++i)
        names.restaurantNames << QString(10000, QLatin1Char('r'));
    const QString font
        = QStringLiteral(R"({"fontStyle": "%1"})").arg(QString(2 * 1024 * 1024, QLatin1Char('f')));
    const QString width = QStringLiteral(R"({"width": "%1"})").arg(QString(70 * 1024, QLatin1Char('w')));
    const struct
    {
        const char* method;
        QJsonArray parameters;
        QString reason;
    } cases[] = {
        { "addProfile", { big.toJson() }, "username is larger than 64 KiB." },
        { "modifyProfile", { names.toJson() }, "restaurantNames is larger than 1 MiB." },
        { "setPrinterGlobalSettings", { 0, font }, "fontStyle is larger than 64 KiB." },
        { "setPrinterSettings", { id, 0, width }, "width is larger than 64 KiB." },
        { "setBasisPrinterSettings", { id, width }, "width is larger than 64 KiB." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        const QJsonObject reply = call(QString::fromLatin1(c.method), c.parameters);
        EXPECT_EQ(reply.value("id"), QJsonValue(kRequestId));
        EXPECT_EQ(reply.value("success"), QJsonValue(false));
        EXPECT_EQ(reply.value("error").toString(), c.reason);
    }
    EXPECT_EQ(ProfileManager::profileList().size(), 1);
    EXPECT_TRUE(ProfileManager::profile(id)->profileInfo().restaurantNames.isEmpty());
    EXPECT_EQ(results(call("getPrinterGlobalSettings")), printSettings);

    // Values that fit one by one but would bring their file past its bound: only the store can tell.
    const QString value(1000 * 1000, QLatin1Char('v'));
    QJsonObject reply;
    int stored = 0;
    for (; stored < 10; ++stored) {
        reply = call("setEnvVaule", { QStringLiteral("v%1").arg(stored), value });
        if (reply.value("success") != QJsonValue(true))
            break;
    }
    EXPECT_EQ(stored, 8);
    EXPECT_EQ(reply.value("error"), QJsonValue("the stored values would be larger than 8 MiB."));
}

namespace {

// Every file below the folder with its bytes.
QMap<QString, QByteArray> filesUnder(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        files.insert(file.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
    }
    return files;
}

// A profile of the user name "sN", the login key "k" and restaurant names, taking these bytes in all as
// the store counts them: each name its text and 12 bytes of the list, the last one 11.
toolbox::utility_structs::ProfileInfo profileTaking(int n, qint64 bytes)
{
    toolbox::utility_structs::ProfileInfo profile;
    profile.id = n;
    profile.username = QStringLiteral("s%1").arg(n);
    profile.ksid = QStringLiteral("k");
    for (bytes -= 3; bytes > 1012 + 11; bytes -= 1012)
        profile.restaurantNames << QString(1000, QLatin1Char('n'));
    if (bytes > 0)
        profile.restaurantNames << QString(bytes - 11, QLatin1Char('n'));
    return profile;
}

} // namespace

// Twelve profiles at every bound made a list the agent took nearly the bus's 30 s to hand back. Whether a
// profile would bring every stored profile's texts above their total only the agent can tell: it refuses it
// with the reason the page hears, before anything is stored, and the list stays as it was.
TEST_F(ProfileOperations, AProfileBringingTheProfilesAboveTheirTotalIsRefusedWithTheReason)
{
    const qint64 each = toolbox::maxProfilesBytes / 4;
    for (int n = 1; n <= 4; ++n)
        ASSERT_EQ(results(call("addProfile", { profileTaking(n, each).toJson() })), (QJsonArray { n }));
    const QJsonArray list = results(call("getProfileList"));
    const auto stored = filesUnder(toolbox::kivraPathInfo()->appdataDir());
    ASSERT_FALSE(stored.isEmpty());
    const QString reason = QStringLiteral("the stored profiles would be larger than 4 MiB.");
    for (const auto& [method, record] : { std::make_pair("addProfile", profileTaking(5, 3)),
             std::make_pair("modifyProfile", profileTaking(2, each + 1)) }) {
        SCOPED_TRACE(method);
        const QJsonObject reply = call(QString::fromLatin1(method), { record.toJson() });
        EXPECT_EQ(reply.value("id"), QJsonValue(kRequestId));
        EXPECT_EQ(reply.value("success"), QJsonValue(false));
        EXPECT_EQ(reply.value("error"), QJsonValue(reason));
    }
    EXPECT_TRUE(filesUnder(toolbox::kivraPathInfo()->appdataDir()) == stored);
    EXPECT_EQ(results(call("getProfileList")), list);
    EXPECT_EQ(ProfileManager::profileList().size(), 4);

    // A profile replaced by one that takes less makes room for the next.
    const QJsonObject shrunk = call("modifyProfile", { profileTaking(2, each - 3).toJson() });
    EXPECT_EQ(shrunk.value("success"), QJsonValue(true));
    EXPECT_EQ(results(call("addProfile", { profileTaking(5, 3).toJson() })), (QJsonArray { 5 }));
}

// Qt's JSON parser drops a byte-order mark that opens a string, and every record and request is JSON: a user
// name "\ufeffX" was listed as "X", and a value stored under "\ufeffX" replaced the value of "X".
TEST_F(ProfileOperations, TextsOpeningWithAByteOrderMarkComeBackAsGiven)
{
    const QString mark(QChar(0xFEFF));
    toolbox::utility_structs::ProfileInfo profile;
    profile.username = mark + QStringLiteral("shop");
    profile.ksid = mark + QStringLiteral("key");
    profile.restaurantNames = QStringList { mark + QStringLiteral("noodles"), mark };
    ASSERT_EQ(results(call("addProfile", { profile.toJson() })), (QJsonArray { 1 }));
    const QJsonArray list = results(call("getProfileList"));
    ASSERT_EQ(list.size(), 1);
    const auto listed = toolbox::utility_structs::ProfileInfo::fromJson(list[0].toString());
    EXPECT_EQ(listed.username, profile.username);
    EXPECT_EQ(listed.ksid, profile.ksid);
    EXPECT_EQ(listed.restaurantNames, profile.restaurantNames);
    EXPECT_EQ(ProfileManager::profile(1)->name(), profile.username);

    EXPECT_EQ(results(call("setEnvVaule", { "X", "plain" })), (QJsonArray { true }));
    EXPECT_EQ(results(call("setEnvVaule", { mark + "X", mark + "marked" })), (QJsonArray { true }));
    EXPECT_EQ(results(call("getEnvVaule", { "X" })), (QJsonArray { "plain" }));
    EXPECT_EQ(results(call("getEnvVaule", { mark + "X" })), (QJsonArray { mark + "marked" }));
}

TEST_F(ProfileOperations, AddingAProfileWithoutLoginKeyNamesTheUserButNotTheKey)
{
    LogCapture log;
    const QString record = QStringLiteral(R"({"username": "noodle-bar", "ksid": "", "mobile": "1"})");
    const QJsonObject answer = call("addProfile", { record });
    EXPECT_EQ(results(answer), (QJsonArray { -1 }));
    EXPECT_TRUE(ProfileManager::profileList().isEmpty());
    EXPECT_TRUE(log.all().contains(QStringLiteral("noodle-bar"))) << log.all().toStdString();

    // A record with a key but no user name is refused the same way, and its key stays out of the log.
    const QJsonObject nameless = call("addProfile", { R"({"username": "", "ksid": "k-secret-9"})" });
    EXPECT_EQ(results(nameless), (QJsonArray { -1 }));
    EXPECT_FALSE(log.all().contains(QStringLiteral("k-secret-9"))) << log.all().toStdString();
}

TEST_F(ProfileOperations, AddingAProfileTellsEveryPageAndRegistersTheAgentAtStartUp)
{
    const int first = addProfile(QStringLiteral("first"));
    ASSERT_TRUE(bus->listen(kLauncher));
    ASSERT_TRUE(bus->listen(QString::number(first)));
    ASSERT_TRUE(bus->listen(QStringLiteral("2")));
    LogCapture log;

    const QJsonObject answer = call("addProfile", { R"({"username": "second", "ksid": "k-777"})" });
    ASSERT_EQ(results(answer), (QJsonArray { 2 }));
    EXPECT_EQ(ProfileManager::profile(2)->profileInfo().username, QStringLiteral("second"));
    for (const QString& target : { kLauncher, QString::number(first), QStringLiteral("2") }) {
        ASSERT_TRUE(bus->waitForCount(target, 1)) << target.toStdString();
        EXPECT_EQ(pageMessages(*bus, target), QStringList { kProfilesChanged }) << target.toStdString();
    }
    EXPECT_EQ(
        autostartExec(), QStringLiteral("\"%1\" \"run\"").arg(toolbox::kivraPathInfo()->serviceExePath()));
    EXPECT_FALSE(log.all().contains(QStringLiteral("k-777")));

    // The list shows both, in id order; a change keeps the id and is told to the pages again.
    const QJsonArray list = results(call("getProfileList"));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(jsonObject(list[1].toString().toStdString()).value("username").toString(), "second");
    const QJsonObject modified
        = call("modifyProfile", { R"({"id": 2, "username": "second", "ksid": "k-778", "mobile": "555"})" });
    ASSERT_EQ(results(modified).size(), 1);
    EXPECT_EQ(jsonObject(results(modified)[0].toString().toStdString()).value("mobile").toString(), "555");
    EXPECT_TRUE(bus->waitForCount(kLauncher, 2));
}

TEST_F(ProfileOperations, ChangeLauncherToForegroundTellsTheLauncher)
{
    ASSERT_TRUE(bus->listen(kLauncher));
    EXPECT_EQ(results(call("changeLauncherToForeground", { "ignored" })), (QJsonArray { true }));
    ASSERT_TRUE(bus->waitForCount(kLauncher, 1));
    EXPECT_EQ(bus->topics(kLauncher), QStringList { "changeLauncherToForeground" });
}

// launchApp starts a main program only for a profile nobody runs: neither heartbeats nor a held lock.
TEST_F(ProfileOperations, LaunchAppStartsAMainProgramOnlyForAProfileNobodyRuns)
{
    const int id = addProfile(QStringLiteral("shop"));
    const QString target = QString::number(id);
    ASSERT_TRUE(bus->listen(target));

    EXPECT_EQ(results(call("launchApp", { id })), (QJsonArray { true }));
    EXPECT_EQ(startedProfiles(), QList<int> { id });
    EXPECT_TRUE(ProfileManager::profile(id)->isUsing());
    ASSERT_TRUE(bus->waitForCount(target, 1));
    EXPECT_EQ(pageMessages(*bus, target), QStringList { kProfilesChanged });

    // The main program reports; 2 s later the page asks again: only its window comes to the front.
    clock->advance(6000);
    call("heartBeat", { id });
    clock->advance(2000);
    EXPECT_EQ(results(call("launchApp", { id })), (QJsonArray { true }));
    ASSERT_TRUE(bus->waitForCount(target, 2));
    EXPECT_EQ(bus->topics(target).last(), QStringLiteral("changeClientToForeground"));

    // Its heartbeat is late, but it still holds its profile's lock: still no second main program.
    ProfileHolder holder(id);
    ASSERT_TRUE(holder.isHolding());
    clock->advance(8000);
    ASSERT_FALSE(ProfileManager::profile(id)->isUsing());
    EXPECT_EQ(results(call("launchApp", { id })), (QJsonArray { true }));
    ASSERT_TRUE(bus->waitForCount(target, 3));
    EXPECT_EQ(bus->topics(target).last(), QStringLiteral("changeClientToForeground"));
    EXPECT_EQ(startedProfiles(), QList<int> { id });

    // Once it is gone, the next launchApp starts one.
    holder.kill();
    EXPECT_EQ(results(call("launchApp", { id })), (QJsonArray { true }));
    EXPECT_EQ(startedProfiles(), (QList<int> { id, id }));
    bus->settle(target);
    EXPECT_EQ(bus->topics(target),
        (QStringList { "pushMsgToBrowser", "changeClientToForeground", "changeClientToForeground",
            "pushMsgToBrowser" }));
}

TEST_F(ProfileOperations, LaunchAppThatCannotStartTheProgramAnswersFalse)
{
    const int id = addProfile(QStringLiteral("shop"));
    startSucceeds = false;
    EXPECT_EQ(results(call("launchApp", { id })), (QJsonArray { false }));
    EXPECT_FALSE(ProfileManager::profile(id)->isUsing());
}

// The launcher that asked for a main program may exit before that program holds its lock: the agent's
// watchdog counts the program as a client for 30 s after starting it, then only what really runs.
TEST_F(ProfileOperations, AJustStartedMainProgramKeepsTheAgentForThirtySeconds)
{
    ASSERT_FALSE(storeops::utility::hasRelationalExeRunning()) << "no launcher or main program may run here";
    std::atomic<int> quits { 0 };
    kivra_agent::ServerThread::Environment env;
    env.updateCheck = [] {};
    env.quit = [&quits] { ++quits; };
    kivra_agent::ServerThread watchdog(env);

    const int id = addProfile(QStringLiteral("shop"));
    ASSERT_EQ(results(call("launchApp", { id })), (QJsonArray { true }));
    clock->advance(29999);
    EXPECT_FALSE(watchdog.hasClientRunning());
    EXPECT_EQ(quits.load(), 0);
    clock->advance(1);
    EXPECT_TRUE(watchdog.hasClientRunning());
    EXPECT_EQ(quits.load(), 1);
}

TEST_F(ProfileOperations, RemovingAProfileDeletesItsFoldersAndTellsThePages)
{
    const int first = addProfile(QStringLiteral("first"));
    const int second = addProfile(QStringLiteral("second"));
    ASSERT_TRUE(bus->listen(kLauncher));
    ASSERT_TRUE(QDir().mkpath(toolbox::kivraPathInfo()->cefcacheDir(first) + QStringLiteral("/Cache")));
    storeops::utility::updateStartupSetting();
    ASSERT_FALSE(autostartExec().isEmpty());

    EXPECT_EQ(results(call("removeProfile", { first })), (QJsonArray { true }));
    EXPECT_FALSE(QFileInfo::exists(toolbox::kivraPathInfo()->profileDir(first)));
    EXPECT_FALSE(ProfileManager::profileExist(first));
    EXPECT_TRUE(QFileInfo::exists(toolbox::kivraPathInfo()->profileDir(second)));
    ASSERT_TRUE(bus->waitForCount(kLauncher, 1));
    EXPECT_EQ(pageMessages(*bus, kLauncher), QStringList { kProfilesChanged });
    EXPECT_FALSE(autostartExec().isEmpty()) << "the second profile still starts with the system";

    EXPECT_EQ(results(call("removeProfile", { second })), (QJsonArray { true }));
    EXPECT_FALSE(QFileInfo::exists(autostartEntry()));
    EXPECT_TRUE(bus->waitForCount(kLauncher, 2));
}

TEST_F(ProfileOperations, RemovingAnUnknownProfileAnswersWithoutResults)
{
    LogCapture log;
    const QJsonObject answer = call("removeProfile", { 42 });
    EXPECT_EQ(answer.value("id").toString(), kRequestId);
    EXPECT_TRUE(results(answer).isEmpty());
    EXPECT_TRUE(log.all().contains(QStringLiteral("get profile failed: 42"))) << log.all().toStdString();
}

TEST_F(ProfileOperations, RemovalRefusedByTheStoreStillTellsThePages)
{
    const int id = addProfile(QStringLiteral("shop"));
    ASSERT_TRUE(bus->listen(kLauncher));
    // The application settings file cannot be replaced while a folder stands in its place.
    const QString appFile
        = QDir(toolbox::kivraPathInfo()->appdataDir()).filePath(QStringLiteral("Settings-App.json"));
    ASSERT_TRUE(QFile::remove(appFile));
    ASSERT_TRUE(QDir().mkpath(appFile + QStringLiteral("/blocked")));

    EXPECT_EQ(results(call("removeProfile", { id })), (QJsonArray { false }));
    ASSERT_TRUE(bus->waitForCount(kLauncher, 1));
    EXPECT_EQ(pageMessages(*bus, kLauncher), QStringList { kProfilesChanged });
    EXPECT_TRUE(ProfileManager::profileExist(id));
}

TEST_F(ProfileOperations, RemovingAProfileInUseWaitsForItsMainProgramToClose)
{
    const int id = addProfile(QStringLiteral("shop"));
    const QString target = QString::number(id);
    ASSERT_TRUE(bus->listen(target));
    call("heartBeat", { id });
    // The main program obeys the first "closeApp": its heartbeats end.
    std::thread mainProgram([&] {
        if (bus->waitForCount(target, 1))
            clock->advance(5001);
    });
    EXPECT_EQ(results(call("removeProfile", { id })), (QJsonArray { true }));
    mainProgram.join();
    EXPECT_EQ(bus->topics(target).value(0), QStringLiteral("closeApp"));
    EXPECT_FALSE(ProfileManager::profileExist(id));
}

namespace {

// A worker that only records that it was asked to stop.
class RecordingWorker : public kivra_agent::WorkThreadIF
{
public:
    void run() override { }
    void stop() override { stopped = true; }
    std::atomic<bool> stopped { false };
};

} // namespace

TEST_F(ProfileOperations, AppExitingStopsTheAgentWhenNoMainProgramHoldsAProfile)
{
    // Whatever tests ran before in this process: the fixture's starter has started no main program.
    ASSERT_FALSE(ThriftHandler::startedKivraRecently());
    const int id = addProfile(QStringLiteral("shop"));
    auto worker = QSharedPointer<RecordingWorker>::create();
    kivra_agent::WorkThreadManager workers;
    kivra_agent::WorkThreadManager::setAgentManager(&workers);
    ASSERT_TRUE(workers.registerThread(worker));
    call("heartBeat", { id });

    {
        // Another main program still runs (it holds its profile's lock): the agent stays.
        ProfileHolder other(id + 1);
        ASSERT_TRUE(other.isHolding());
        EXPECT_EQ(results(call("appExiting", { id })), (QJsonArray { true }));
        EXPECT_FALSE(ProfileManager::profile(id)->isUsing());
        EXPECT_EQ(results(call("appExiting", { 99 })), (QJsonArray { false }));
        EXPECT_FALSE(worker->stopped);
    }

    EXPECT_EQ(results(call("appExiting", { 99 })), (QJsonArray { false }));
    EXPECT_TRUE(worker->stopped);
}

// A main program the agent started gave up its closing calls while the agent was busy, and ended before its
// "appExiting" was served. Within the launch grace the watchdog still counts it as running: the call leaves
// the workers, the watchdog among them, to end the agent once the grace is over.
TEST_F(ProfileOperations, AppExitingWithinTheLaunchGraceLeavesTheEndToTheWatchdog)
{
    ASSERT_FALSE(storeops::utility::hasRelationalExeRunning()) << "no launcher or main program may run here";
    const int id = addProfile(QStringLiteral("shop"));
    auto worker = QSharedPointer<RecordingWorker>::create();
    kivra_agent::WorkThreadManager workers;
    kivra_agent::WorkThreadManager::setAgentManager(&workers);
    ASSERT_TRUE(workers.registerThread(worker));
    std::atomic<int> quits { 0 };
    kivra_agent::ServerThread::Environment env;
    env.updateCheck = [] {};
    env.quit = [&quits] { ++quits; };
    kivra_agent::ServerThread watchdog(env);

    ASSERT_EQ(results(call("launchApp", { id })), (QJsonArray { true }));
    clock->advance(3000);
    EXPECT_EQ(results(call("appExiting", { id })), (QJsonArray { true }));
    EXPECT_FALSE(worker->stopped);
    clock->advance(27000);
    EXPECT_TRUE(watchdog.hasClientRunning());
    EXPECT_EQ(quits.load(), 1);
}
