/*
 * Runs the updater against a loopback HTTP server that answers /info, /installer, /settings/basis
 * and /resource/<name>. The fixture lays out settings, resources, two profiles, a program folder
 * holding a stub installer script, and a download folder. Each test sets the answers and runs one
 * or two checks through work(). It then compares the files on disk, the notifications caught on
 * the bus and the Record of launches and quits. A rename(2) defined here lets a forked child die
 * at a chosen rename, so that the next check in the parent must finish the interrupted install.
 */
#include "loopback_http_server.h"
#include "support/agent_fixture.h"
#include "support/bus_listener.h"

#include <storeops/db/json_db.h>
#include <storeops/db/json_db_browser.h>
#include <storeops/db/json_db_updater.h>
#include <storeops/profile/profile_manager.h>
#include <storeops/sender.h>
#include <storeops/service_utility.h>
#include <storeops/update/updater.h>
#include <toolbox/ipc_define/publish_msg.h>
#include <toolbox/json_document.h>
#include <toolbox/kivra_path_info.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using storeops::ProfileManager;
using storeops::update::Updater;
using storeops::update::UpdaterEnvironment;

namespace {

// Where a child process running the updater kills itself: at the rename of a file into `folder`, by
// name (an empty name: the first file that is no backup), before or after the rename.
struct KillPoint
{
    // This is compared as a string with the absolute folder of each rename target, so it must be
    // in canonical form to match.
    QString folder; // canonical
    QString name;
    bool afterRename = false;
};
// This is set only in a forked child. In the test process it stays null, and every rename goes
// straight through.
const KillPoint* killPoint = nullptr;

bool killsAt(const char* target)
{
    if (!killPoint)
        return false;
    const QFileInfo info(QFile::decodeName(target));
    if (info.absolutePath() != killPoint->folder)
        return false;
    // Backups carry a fixed suffix. With no name given, the first rename of any other file into
    // the folder is the kill point.
    return killPoint->name.isEmpty() ? !info.fileName().endsWith(QLatin1String("_KivraBak"))
                                     : info.fileName() == killPoint->name;
}

} // namespace

// Every file the updater puts in place ends in rename(2), whether Qt's save files or the replacer's own
// rollback call it; a child that dies here dies exactly between two steps of an install.
extern "C" int rename(const char* from, const char* to)
{
    using Rename = int (*)(const char*, const char*);
    // This is the C library's rename, looked up once on first use by searching past this
    // definition.
    static const auto next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    const bool kill = killsAt(to);
    // SIGKILL cannot be caught, so no handler, destructor or rollback runs, and the files stay
    // exactly as they are at this instant.
    if (kill && !killPoint->afterRename)
        ::kill(getpid(), SIGKILL);
    const int result = next(from, to);
    // The rename has happened by now, so the child dies with the new file in place but before the
    // next step.
    if (kill)
        ::kill(getpid(), SIGKILL);
    return result;
}

namespace {

const QString ownVersion = QStringLiteral("4.2.3");
// 18 characters repeated 500 times give 9000 bytes; the stalled download is expected to stop at
// half of that, 4500.
const QByteArray installerBytes = QByteArray("installer program ").repeated(500);

QString sha1Of(const QByteArray& bytes)
{
    // Digests are upper-case hex by default; one test sends them in lower case instead.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()).toUpper();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An absent file reads as a marker rather than empty bytes, so it never matches an expected
    // empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson();
}

// Every file below the folder with its bytes, by path relative to it.
QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden and system entries are listed too, so no file the updater leaves behind escapes a
    // comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return files;
}

// What the updater did to the client programs and the agent.
struct Record
{
    // Profile ids, in the order launchKivra was called with them.
    QList<qint64> launchedProfiles;
    int launcherStarts = 0;
    int quits = 0;
    int installerStarts = 0;
};

// The agent's settings store with basis settings and resource files, two profiles (the first in
// use), a program folder with a stub installer, a download folder, the agent's end of the bus, and a
// loopback server in the maker's place.
class UpdaterTest : public AgentFixture
{
protected:
    void SetUp() override
    {
        AgentFixture::SetUp();
        ASSERT_TRUE(server.isListening());
        ASSERT_TRUE(root.isValid());
        programDir = root.filePath(QStringLiteral("program"));
        resourcesDir = resources.path();
        appdataDir = toolbox::kivraPathInfo()->appdataDir();
        downloadDir = root.filePath(QStringLiteral("cache/Dumel/Kivra/Updates"));
        installer = programDir + QStringLiteral("/kivra_installer");
        ASSERT_TRUE(QDir().mkpath(programDir));
        // The stub writes its arguments to a temporary file and then moves it, so the .argv file
        // appears whole; installerArguments waits for that file.
        ASSERT_TRUE(writeFile(installer,
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.argv.tmp\" && mv \"$0.argv.tmp\" \"$0.argv\"\n"));
        ASSERT_TRUE(QFile::setPermissions(installer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        installedResources = { { "sorbane.pak", "old pack" }, { "drivers.pak", "old drivers" } };
        for (auto it = installedResources.cbegin(); it != installedResources.cend(); ++it)
            ASSERT_TRUE(writeFile(resourcesDir + '/' + it.key(), it.value()));
        // The basis lists the installed files with their current digests, so the starting state is
        // a complete b1.
        ASSERT_TRUE(writeFile(basisPath(), json(basis(QStringLiteral("b1"), installedResources))));
        // The store reloads so that its version is the b1 just written.
        store->writer().reloadBasisSetting();
        // By default /info names no version, so a test that serves nothing else gets an answer
        // with nothing to do.
        serveInfo(QString(), QString());
        setProfiles({ true, false });
    }

    // Registers one profile per flag, in use as the flag says.
    void setProfiles(const QList<bool>& inUse)
    {
        for (const auto& profile : ProfileManager::profileList()) {
            profile->setIsUsing(false);
            ASSERT_TRUE(ProfileManager::removeProfile(profile->id()));
        }
        profileIds.clear();
        for (const bool use : inUse) {
            const auto profile
                = ProfileManager::addProfile(merchant(QStringLiteral("shop%1").arg(profileIds.size())));
            ASSERT_TRUE(profile);
            profile->setIsUsing(use);
            profileIds.append(profile->id());
        }
    }

    QString basisPath() const { return appdataDir + QStringLiteral("/Settings-Basis.json"); }

    QJsonObject basis(const QString& version, const QMap<QString, QByteArray>& files) const
    {
        QJsonArray list;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            list.append(QJsonObject { { "filename", it.key() }, { "sha1", sha1Of(it.value()) } });
        // capi_url points the updater at the loopback server for its later requests.
        return QJsonObject { { "capi_url", server.url(QString()) }, { "version", version },
            { "resources", list } };
    }

    void serveInfo(const QString& clientVersion, const QString& basisVersion, bool restart = false,
        const QString& installerSha1 = sha1Of(installerBytes))
    {
        QJsonObject data;
        // An empty version leaves its block out of the answer, so there is nothing of that kind to
        // update.
        if (!clientVersion.isEmpty())
            data.insert("client",
                QJsonObject { { "version", clientVersion }, { "download_url", server.url("/installer") },
                    { "download_sha1", installerSha1 }, { "download_size", installerBytes.size() } });
        if (!basisVersion.isEmpty())
            data.insert(
                "settings_basis", QJsonObject { { "version", basisVersion }, { "need_restart", restart } });
        LoopbackHttpServer::Response response;
        response.body = json(QJsonObject { { "code", 0 }, { "data", data } });
        server.setResponse("/info", response);
    }

    void serveInstaller(bool stall = false)
    {
        LoopbackHttpServer::Response response;
        response.body = installerBytes;
        // With a stall, the test expects the download to end with only the first half of the
        // installer on disk.
        response.stall = stall;
        server.setResponse("/installer", response);
    }

    // New basis settings listing the files, each served with the given bytes (a file's listed SHA-1
    // is that of `listed`, which may differ from what is served).
    void serveBasis(const QString& version, const QMap<QString, QByteArray>& listed,
        const QMap<QString, QByteArray>& served)
    {
        newBasis = basis(version, listed);
        LoopbackHttpServer::Response response;
        response.body = json(QJsonObject { { "success", true }, { "data", newBasis } });
        server.setResponse("/settings/basis", response);
        for (auto it = served.cbegin(); it != served.cend(); ++it) {
            LoopbackHttpServer::Response file;
            file.body = it.value();
            // Each resource is served under /resource/ followed by its name.
            server.setResponse("/resource/" + it.key().toUtf8(), file);
        }
    }

    UpdaterEnvironment environment()
    {
        UpdaterEnvironment env = UpdaterEnvironment::forAgent();
        env.downloadDir = downloadDir;
        // Counts down the looks. At 2, the first two looks see running clients and the third sees
        // none. At 0, the first look sees none. Below 0 the count is left alone and every look
        // sees clients running.
        env.clientsRunning = [this] { return clientChecksLeft < 0 || clientChecksLeft-- > 0; };
        env.launchKivra = [this](qint64 id) {
            record.launchedProfiles.append(id);
            return true;
        };
        env.launchLauncher = [this] {
            ++record.launcherStarts;
            return true;
        };
        env.launchInstaller = [this](const QString& file) {
            ++record.installerStarts;
            // Really starts the stub, detached, in the program folder, with the downloaded file as
            // its one argument.
            return QProcess::startDetached(installer, { file }, programDir);
        };
        env.quitAgent = [this] { ++record.quits; };
        // No real waiting happens between looks at the clients.
        env.sleep = [](int) {};
        // One second without data counts as a stall, so a stalled download ends quickly.
        env.limits.stallSeconds = 1;
        return env;
    }

    // A fresh updater runs each check, so only files and the store carry over from one check to
    // the next.
    void work() { Updater(environment()).work(); }

    // Every file the updater could touch: program, download, settings and resource folders.
    QMap<QString, QByteArray> allFiles() const
    {
        QMap<QString, QByteArray> files;
        // The program and download folders lie under root; the settings and resource folders are
        // added separately.
        for (const QString& folder : { root.path(), appdataDir, resourcesDir }) {
            const auto below = filesBelow(folder);
            for (auto it = below.cbegin(); it != below.cend(); ++it)
                files.insert(folder + '/' + it.key(), it.value());
        }
        return files;
    }

    // The stub installer's arguments, once it has run.
    QStringList installerArguments() const
    {
        const QString recorded = installer + QStringLiteral(".argv");
        // Polls up to 300 times, every 100 ms, for 30 s in all, because the stub runs detached and
        // may finish after work() has returned.
        for (int i = 0; i < 300 && !QFileInfo::exists(recorded); ++i)
            QThread::msleep(100);
        return QString::fromUtf8(readFile(recorded)).split('\n', Qt::SkipEmptyParts);
    }

    // The next `count` notifications as "target:topic", sorted: each travels on a socket of its own,
    // so they may arrive in any order.
    QStringList published(int count)
    {
        QStringList list;
        for (int i = 0; i < count; ++i) {
            const auto frames = bus.next();
            // Anything other than a target and a message, such as nothing arriving, ends the list
            // early, so a missing notification shows as a shorter list.
            if (frames.size() != 2)
                break;
            toolbox::ipc_define::PublishMsg message;
            message.fromStdString(frames[1]);
            list.append(QString::fromStdString(frames[0]) + ':' + message.topic());
        }
        list.sort();
        return list;
    }

    // True when only a marker sent now arrives, with nothing else for a while after it.
    bool nothingPublished()
    {
        // If anything was published earlier, it arrives ahead of the marker, and then the first
        // frame is not the marker.
        storeops::Sender::publishData(QStringLiteral("marker"), toolbox::ipc_define::PublishMsg("marker"));
        const auto frames = bus.next();
        // 300 ms of silence afterwards rules out a late notification.
        return !frames.empty() && frames.front() == "marker" && bus.next(300).empty();
    }

    // The same notification to every profile and to the launcher, sorted.
    QStringList toEveryClient(const QString& topic) const
    {
        QStringList list;
        for (const int id : profileIds)
            list.append(QString::number(id) + ':' + topic);
        list.append(QStringLiteral("KV_LAUNCHER_NAME:") + topic);
        list.sort();
        return list;
    }

    BusListener bus;
    LoopbackHttpServer server;
    QTemporaryDir root;
    QList<int> profileIds;
    QString programDir;
    QString resourcesDir;
    QString appdataDir;
    QString downloadDir;
    QString installer;
    QMap<QString, QByteArray> installedResources;
    QJsonObject newBasis;
    int clientChecksLeft = 2; // the clients quit after this many looks; below 0 they never do
    Record record;
};

// ---- client updates

TEST_F(UpdaterTest, AnyOtherClientVersionIsDownloadedCheckedAndHandedToTheInstaller)
{
    // The older-looking 4.2.2 is still downloaded and handed on. The info also names basis b2, yet
    // this check handles only the client update.
    serveInfo(QStringLiteral("4.2.2"), QStringLiteral("b2"));
    serveInstaller();

    work();

    const QString downloaded = downloadDir + QStringLiteral("/4.2.2");
    EXPECT_EQ(readFile(downloaded), installerBytes);
    // Every profile and the launcher hear that the download completed, which makes three
    // notifications with two profiles.
    EXPECT_EQ(published(profileIds.size() + 1), toEveryClient(QStringLiteral("setupDownloadCompleted")));
    // The first request, the /info question, carries the user agent that the service utility
    // builds.
    EXPECT_EQ(
        server.requests().front().headers.value("user-agent"), storeops::utility::ua(QString()).toUtf8());
    EXPECT_EQ(installerArguments(), QStringList { downloaded });
    EXPECT_EQ(record.quits, 1);
    EXPECT_EQ(readFile(basisPath()), json(basis("b1", installedResources)))
        << "a client update leaves the basis alone";
}

TEST_F(UpdaterTest, AnInstallerWithAnotherSha1IsDeletedAndNothingFollows)
{
    // The info's digest belongs to other bytes than the installer that is served.
    serveInfo(QStringLiteral("4.2.4"), QString(), false, sha1Of("something else"));
    serveInstaller();

    work();

    EXPECT_FALSE(QFileInfo::exists(downloadDir + QStringLiteral("/4.2.4")));
    EXPECT_TRUE(nothingPublished());
    EXPECT_EQ(record.installerStarts, 0);
    EXPECT_EQ(record.quits, 0);
}

TEST_F(UpdaterTest, AStalledInstallerDownloadEndsTheCheckAndTheNextOneResumesIt)
{
    serveInfo(QStringLiteral("4.2.4"), QString());
    serveInstaller(true);

    work();

    const QString downloaded = downloadDir + QStringLiteral("/4.2.4");
    // 9000 bytes served with a stall leave only the first 4500 in the download file.
    EXPECT_EQ(readFile(downloaded), installerBytes.left(installerBytes.size() / 2));
    EXPECT_TRUE(nothingPublished());
    EXPECT_EQ(record.installerStarts, 0);

    serveInstaller(false);
    work();

    EXPECT_EQ(readFile(downloaded), installerBytes);
    // The resumed request asks for the rest, from byte 4500 on: "bytes=4500-".
    EXPECT_EQ(server.requests().back().headers.value("range"),
        "bytes=" + QByteArray::number(installerBytes.size() / 2) + "-");
    EXPECT_EQ(installerArguments(), QStringList { downloaded });
    EXPECT_EQ(record.quits, 1);
}

TEST_F(UpdaterTest, ClientsThatNeverQuitLeaveTheInstallerForTheNextCheck)
{
    serveInfo(QStringLiteral("4.2.4"), QString());
    serveInstaller();
    // The clients never quit, so the installer is not started and the agent does not quit.
    clientChecksLeft = -1;

    work();

    EXPECT_EQ(published(profileIds.size() + 1), toEveryClient(QStringLiteral("setupDownloadCompleted")));
    EXPECT_EQ(record.installerStarts, 0);
    EXPECT_EQ(record.quits, 0);

    // On the next check, the first look finds the clients gone.
    clientChecksLeft = 0;
    const std::size_t requestsBefore = server.requests().size();
    work();

    EXPECT_EQ(server.requests().size(), requestsBefore + 1) << "the checked download is used again";
    EXPECT_EQ(installerArguments(), QStringList { downloadDir + QStringLiteral("/4.2.4") });
    EXPECT_EQ(record.quits, 1);
}

TEST_F(UpdaterTest, AClientVersionThatIsNoPlainFileNameIsRefused)
{
    // The version names the download file, so a version containing ../ must be refused before
    // anything is written.
    serveInfo(QStringLiteral("../../x"), QString());
    serveInstaller();
    const auto before = allFiles();

    work();

    EXPECT_EQ(allFiles(), before);
    EXPECT_FALSE(QFileInfo::exists(root.filePath("x")));
    EXPECT_TRUE(nothingPublished());
    EXPECT_EQ(record.installerStarts, 0);
}

TEST_F(UpdaterTest, AnAnswerWithoutVersionsChangesNothing)
{
    const auto before = allFiles();

    work();

    EXPECT_EQ(allFiles(), before);
    EXPECT_TRUE(nothingPublished());
}

// ---- basis settings and resources

TEST_F(UpdaterTest, NewBasisSettingsAreInstalledWithEveryFileTheyList)
{
    // drivers.pak keeps its bytes even though the list changed, and extra.dat is new.
    const QMap<QString, QByteArray> next { { "sorbane.pak", "new pack" }, { "drivers.pak", "old drivers" },
        { "extra.dat", "new file" } };
    serveInfo(QString(), QStringLiteral("b2"));
    serveBasis(QStringLiteral("b2"), next, next);

    work();

    for (auto it = next.cbegin(); it != next.cend(); ++it)
        EXPECT_EQ(readFile(resourcesDir + '/' + it.key()), it.value()) << it.key().toStdString();
    toolbox::JsonDocument installed;
    ASSERT_TRUE(installed.fromFile(basisPath()));
    EXPECT_EQ(installed.value(QString(), 1, "version"), "b2");
    EXPECT_EQ(store->reader().settingVersion(), "b2") << "the store reads the new file";
    QList<QByteArray> fetched;
    for (const auto& request : server.requests())
        fetched.append(request.path);
    EXPECT_TRUE(fetched.contains("/resource/drivers.pak"))
        << "an unchanged file of a changed list comes again";
    // Downloaded resources do not stay in the download folder once they are installed.
    EXPECT_EQ(filesBelow(downloadDir), (QMap<QString, QByteArray>()));
    EXPECT_TRUE(nothingPublished()) << "no restart was asked for";
    EXPECT_TRUE(record.launchedProfiles.isEmpty());
    EXPECT_EQ(record.launcherStarts, 0);
}

TEST_F(UpdaterTest, AResourceWithAnotherSha1LeavesEverythingAsItWasUntilTheNextCheck)
{
    const QMap<QString, QByteArray> next { { "sorbane.pak", "new pack" }, { "drivers.pak", "new drivers" } };
    QMap<QString, QByteArray> served = next;
    // The served drivers no longer match their listed digest, so the whole basis is refused, not
    // only that one file.
    served["drivers.pak"] = "tampered drivers";
    serveInfo(QString(), QStringLiteral("b2"));
    serveBasis(QStringLiteral("b2"), next, served);
    const auto programBefore = filesBelow(programDir);
    const auto appdataBefore = filesBelow(appdataDir);

    work();

    EXPECT_EQ(filesBelow(programDir), programBefore);
    EXPECT_EQ(filesBelow(appdataDir), appdataBefore);
    // The partial download is cleared as well.
    EXPECT_EQ(filesBelow(downloadDir), (QMap<QString, QByteArray>()));

    // The same basis version, now served with the right bytes, installs on the next check.
    serveBasis(QStringLiteral("b2"), next, next);
    work();

    EXPECT_EQ(readFile(resourcesDir + QStringLiteral("/drivers.pak")), "new drivers");
    EXPECT_EQ(readFile(resourcesDir + QStringLiteral("/sorbane.pak")), "new pack");
}

TEST_F(UpdaterTest, AResourceNameThatIsNoPlainFileNameIsRefused)
{
    // One bad name refuses the whole list, so the valid file stays old too.
    const QMap<QString, QByteArray> next { { "../x", "escaped" }, { "sorbane.pak", "new pack" } };
    serveInfo(QString(), QStringLiteral("b2"));
    serveBasis(QStringLiteral("b2"), next, next);
    const auto before = allFiles();

    work();

    EXPECT_EQ(allFiles(), before);
    EXPECT_FALSE(QFileInfo::exists(programDir + QStringLiteral("/x")));
}

struct RestartCase
{
    const char* name;
    QList<bool> profilesInUse;
    bool resourceFails;
    QList<int> launchedProfiles; // by position among the profiles
    int launcherStarts;
};

void PrintTo(const RestartCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpdaterRestartTest : public UpdaterTest, public ::testing::WithParamInterface<RestartCase>
{
};

TEST_P(UpdaterRestartTest, TheClientsAskedToQuitAreStartedAgainWhateverTheOutcome)
{
    const RestartCase& c = GetParam();
    setProfiles(c.profilesInUse);
    const QMap<QString, QByteArray> next { { "sorbane.pak", "new pack" } };
    QMap<QString, QByteArray> served = next;
    // Served bytes that differ from the listed digest make the install fail.
    if (c.resourceFails)
        served["sorbane.pak"] = "truncated";
    serveInfo(QString(), QStringLiteral("b2"), true);
    serveBasis(QStringLiteral("b2"), next, served);

    work();

    // Every profile and the launcher are asked to get ready, whether in use or not.
    EXPECT_EQ(published(profileIds.size() + 1), toEveryClient(QStringLiteral("readyToUpdateSettings")));
    QList<qint64> expected;
    for (const int position : c.launchedProfiles)
        expected.append(profileIds[position]);
    // Only the profiles that were in use are started again, in order; with none in use, the
    // launcher starts instead.
    EXPECT_EQ(record.launchedProfiles, expected);
    EXPECT_EQ(record.launcherStarts, c.launcherStarts);
    EXPECT_EQ(
        readFile(resourcesDir + QStringLiteral("/sorbane.pak")), c.resourceFails ? "old pack" : "new pack");
}

// With profiles in use, idle, in use and a failing resource, positions 0 and 2 restart. A single
// idle profile with a failure starts the launcher once instead.
INSTANTIATE_TEST_SUITE_P(Restart, UpdaterRestartTest,
    ::testing::Values(
        RestartCase { "profiles_in_use_resource_fails", { true, false, true }, true, { 0, 2 }, 0 },
        RestartCase { "no_profile_in_use_resource_fails", { false }, true, {}, 1 },
        RestartCase { "profile_in_use_installed", { true }, false, { 0 }, 0 }));

TEST_F(UpdaterTest, ClientsThatNeverQuitLeaveTheBasisForTheNextCheck)
{
    const QMap<QString, QByteArray> next { { "sorbane.pak", "new pack" } };
    serveInfo(QString(), QStringLiteral("b2"), true);
    serveBasis(QStringLiteral("b2"), next, next);
    clientChecksLeft = -1;
    const auto before = allFiles();

    work();

    // Clients that are still running block the install: no file changes, and no client is started
    // again.
    EXPECT_EQ(allFiles(), before);
    EXPECT_TRUE(record.launchedProfiles.isEmpty()) << "profile 3 still runs";
}

TEST_F(UpdaterTest, TheDownloadFolderIsPrivateToTheUser)
{
    serveInfo(QStringLiteral("4.2.4"), QString());
    serveInstaller();

    work();

    struct stat status
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(downloadDir).constData(), &status), 0);
    // Only the owner may read, write or enter the folder: mode 0700.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(UpdaterTest, ADownloadFolderThatIsALinkIsNotUsed)
{
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(downloadDir).path()));
    // The download folder itself is a link to another folder.
    ASSERT_TRUE(QFile::link(elsewhere, downloadDir));
    serveInfo(QStringLiteral("4.2.4"), QString());
    serveInstaller();

    work();

    // Nothing was written through the link, and no installer ran.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_EQ(record.installerStarts, 0);
}

// ---- interrupted installs, digests and sizes

struct KillCase
{
    const char* name;
    bool inResources; // else at the basis file
    bool afterRename;
};

void PrintTo(const KillCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpdaterKillTest : public UpdaterTest, public ::testing::WithParamInterface<KillCase>
{
protected:
    // Runs one check in a child that the kill point ends; true when the kill point was reached.
    bool workKilledAt(const KillPoint& point)
    {
        // The child runs one check with the kill point set, so only its renames can end it; the
        // parent's own renames are left untouched.
        const pid_t child = fork();
        if (child == 0) {
            killPoint = &point;
            Updater(environment()).work();
            // _exit skips atexit handlers and static destructors, which in a copy of the test
            // process would act on state it shares with the parent.
            _exit(0);
        }
        if (child < 0)
            return false;
        int status = 0;
        // Waits up to 600 × 50 ms, 30 s in all, for the child. A child still running after that is
        // killed and counts as not having reached the point.
        for (int i = 0; i < 600 && waitpid(child, &status, WNOHANG) == 0; ++i)
            QThread::msleep(50);
        if (waitpid(child, &status, WNOHANG) == 0) {
            ::kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        // Returns true only for death by SIGKILL; a child that finished its check normally never
        // met the kill point.
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    QStringList backupsLeft() const
    {
        QStringList found;
        const auto files = allFiles();
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (it.key().endsWith(QLatin1String("_KivraBak")))
                found.append(it.key());
        }
        return found;
    }
};

TEST_P(UpdaterKillTest, AnInstallKilledHalfWayIsCompletedByTheNextCheck)
{
    const KillCase& c = GetParam();
    const QMap<QString, QByteArray> next { { "sorbane.pak", "new pack" }, { "drivers.pak", "new drivers" },
        { "extra.dat", "new file" } };
    serveInfo(QString(), QStringLiteral("b2"));
    serveBasis(QStringLiteral("b2"), next, next);
    KillPoint point;
    // The folder is made canonical to match the form killsAt compares against.
    point.folder = QFileInfo(c.inResources ? resourcesDir : appdataDir).canonicalFilePath();
    // In the resource folder, the kill point is the first file that is not a backup; at the basis,
    // it is the settings file by name.
    point.name = c.inResources ? QString() : QStringLiteral("Settings-Basis.json");
    point.afterRename = c.afterRename;

    ASSERT_TRUE(workKilledAt(point));

    // The agent starts again: its store reads what the kill left.
    store->writer().reloadBasisSetting();
    // This check must find the half-done install and carry it through to the end.
    work();

    for (auto it = next.cbegin(); it != next.cend(); ++it)
        EXPECT_EQ(readFile(resourcesDir + '/' + it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(store->reader().settingVersion(), "b2");
    EXPECT_EQ(readFile(basisPath()), json(newBasis));
    // Every backup made along the way is gone once the install completes.
    EXPECT_EQ(backupsLeft(), QStringList());
}

// The cases kill before the first resource rename, after it, and after the basis file's rename.
INSTANTIATE_TEST_SUITE_P(Kill, UpdaterKillTest,
    ::testing::Values(KillCase { "BeforeAnyRename", true, false },
        KillCase { "AfterTheFirstRename", true, true }, KillCase { "AfterTheBasisRename", false, true }),
    [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

TEST_F(UpdaterTest, ADamagedResourceUnderTheSameVersionIsInstalledAgain)
{
    // The basis version stays b1 and lists the installed digests.
    const QMap<QString, QByteArray> same = installedResources;
    serveInfo(QString(), QStringLiteral("b1"));
    serveBasis(QStringLiteral("b1"), same, same);
    // The file on disk no longer matches its digest.
    ASSERT_TRUE(writeFile(resourcesDir + QStringLiteral("/drivers.pak"), "half-written drivers"));

    work();

    // The same version is installed again because a file differed from its listed digest.
    EXPECT_EQ(readFile(resourcesDir + QStringLiteral("/drivers.pak")), "old drivers");
    EXPECT_EQ(readFile(resourcesDir + QStringLiteral("/sorbane.pak")), "old pack");

    // With every file in place the same version is nothing to do.
    const auto requestsBefore = server.requests().size();
    work();
    EXPECT_EQ(server.requests().size(), requestsBefore + 1) << "only the question what is current";
}

TEST_F(UpdaterTest, LowerCaseDigestsInstall)
{
    // The installer digest comes in lower case, and the download is still accepted.
    serveInfo(QStringLiteral("4.2.2"), QString(), false, sha1Of(installerBytes).toLower());
    serveInstaller();
    work();
    EXPECT_EQ(readFile(downloadDir + QStringLiteral("/4.2.2")), installerBytes);
    EXPECT_EQ(record.installerStarts, 1);

    const QMap<QString, QByteArray> next { { "sorbane.pak", "new pack" } };
    serveInfo(QString(), QStringLiteral("b2"));
    serveBasis(QStringLiteral("b2"), next, next);
    // Rewrites the one listed digest in lower case and serves the changed basis again.
    QJsonArray list = newBasis.value("resources").toArray();
    QJsonObject entry = list.at(0).toObject();
    entry.insert("sha1", entry.value("sha1").toString().toLower());
    list.replace(0, entry);
    newBasis.insert("resources", list);
    LoopbackHttpServer::Response response;
    response.body = json(QJsonObject { { "success", true }, { "data", newBasis } });
    server.setResponse("/settings/basis", response);

    work();

    EXPECT_EQ(readFile(resourcesDir + QStringLiteral("/sorbane.pak")), "new pack");
    EXPECT_EQ(store->reader().settingVersion(), "b2");
    const auto requestsBefore = server.requests().size();
    work();
    EXPECT_EQ(server.requests().size(), requestsBefore + 1)
        << "installed files match their lower-case digests";
}

TEST_F(UpdaterTest, AnInstallerLongerThanItsSizeIsNotKept)
{
    serveInfo(QStringLiteral("4.2.4"), QString());
    LoopbackHttpServer::Response endless;
    endless.body = installerBytes;
    // The body does not stop at the installer's size, so more arrives than download_size allows.
    endless.endless = true;
    server.setResponse("/installer", endless);

    work();

    // The over-long download is deleted rather than kept for a later check.
    EXPECT_FALSE(QFileInfo::exists(downloadDir + QStringLiteral("/4.2.4")));
    EXPECT_EQ(record.installerStarts, 0);
    EXPECT_EQ(record.quits, 0);
}

} // namespace
