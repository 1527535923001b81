/*
 * Runs the Updater end to end against a loopback HTTP server, with temporary program,
 * application-data and download folders. The fixture writes a stub installer script, old resources
 * and basis settings that list their SHA-1s. It then builds an UpdaterEnvironment whose callbacks
 * only note publishes, launches and quits in a Record, except that the installer is really
 * started. Each test sets the /info answer, the installer and the basis and resource bodies, runs
 * work() once or twice, and compares files on disk, the Record and the server's requests. Second
 * runs show that what a failed or postponed run left on disk is picked up.
 */
#include "../../netfetch/tests/support/loopback_http_server.h"

#include <storeops/db/json_db.h>
#include <storeops/db/json_db_browser.h>
#include <storeops/db/settings_paths.h>
#include <storeops/update/updater.h>
#include <toolbox/json_document.h>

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

#include <sys/stat.h>

using storeops::update::ProfileState;
using storeops::update::Updater;
using storeops::update::UpdaterEnvironment;

namespace {

// The version the environment reports as running; the tests offer both older (4.2.2) and newer
// (4.2.4) versions.
const QString ownVersion = QStringLiteral("4.2.3");
// 18 characters repeated 500 times, 9000 bytes; the stalled download is expected to leave the
// first 4500 on disk.
const QByteArray installerBytes = QByteArray("installer program ").repeated(500);

QString sha1Of(const QByteArray& bytes)
{
    // Uppercase hex, 40 characters, the form written into the basis list and the /info answer.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()).toUpper();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A marker instead of empty bytes, so a missing file cannot match an expected empty or short
    // content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are made first; the result is true only when every byte was written.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray json(const QJsonObject& object)
{
    // Indented JSON; tests compare the basis file byte for byte with this output to prove it was
    // not rewritten.
    return QJsonDocument(object).toJson();
}

// Every file below the folder with its bytes, by path relative to it.
QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden and system files count too, so a stray dot file the updater leaves shows up in
    // before-and-after comparisons; empty folders never appear.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative, so maps taken of the same folder at different times compare equal.
        files.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return files;
}

// What the updater did to the client programs and the agent.
struct Record
{
    QList<QPair<QString, QString>> published; // target, topic
    // Profile ids in the order they were launched.
    QList<qint64> launchedProfiles;
    int launcherStarts = 0;
    int quits = 0;
    int installerStarts = 0;
};

// A program folder with resources and a stub installer, an application-data folder with basis
// settings, a download folder, and a loopback server in the maker's place.
class UpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server and the temporary root must be usable before any path below is built on them.
        ASSERT_TRUE(server.isListening());
        ASSERT_TRUE(root.isValid());
        programDir = root.filePath(QStringLiteral("program"));
        resourcesDir = programDir + QStringLiteral("/Resources");
        appdataDir = root.filePath(QStringLiteral("appdata"));
        // The download folder itself is not created here; tests check what the updater makes of
        // it.
        downloadDir = root.filePath(QStringLiteral("cache/Dumel/Kivra/Updates"));
        installer = programDir + QStringLiteral("/kivra_installer");
        ASSERT_TRUE(QDir().mkpath(resourcesDir));
        ASSERT_TRUE(QDir().mkpath(appdataDir));
        // The stub writes one argument per line to a temporary file and renames it, so
        // installerArguments never reads a half-written list.
        ASSERT_TRUE(writeFile(installer,
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.argv.tmp\" && mv \"$0.argv.tmp\" \"$0.argv\"\n"));
        // Owner-only permissions that include execute, so QProcess can start the script directly.
        ASSERT_TRUE(QFile::setPermissions(installer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        resources = { { "sorbane.pak", "old pack" }, { "drivers.pak", "old drivers" } };
        for (auto it = resources.cbegin(); it != resources.cend(); ++it)
            ASSERT_TRUE(writeFile(resourcesDir + '/' + it.key(), it.value()));
        // The basis lists the resources just written, so at start every listed SHA-1 matches what
        // is on disk.
        ASSERT_TRUE(writeFile(basisPath(), json(basis(QStringLiteral("b1"), resources))));
        // The default /info answer has an empty data object: no client version and no basis
        // version.
        serveInfo(QString(), QString());
        // The store is built last, once the basis file and resource folder exist.
        store = std::make_unique<storeops::json_db::JsonDB>(
            storeops::json_db::SettingsPaths::under(appdataDir, resourcesDir));
    }

    QString basisPath() const { return appdataDir + QStringLiteral("/Settings-Basis.json"); }

    QJsonObject basis(const QString& version, const QMap<QString, QByteArray>& files) const
    {
        QJsonArray list;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            list.append(QJsonObject { { "filename", it.key() }, { "sha1", sha1Of(it.value()) } });
        // capi_url is the server's root, so requests made from the basis settings also reach the
        // loopback server.
        return QJsonObject { { "capi_url", server.url(QString()) }, { "version", version },
            { "resources", list } };
    }

    // An empty version leaves that part out of the answer; passing another installerSha1 makes the
    // served installer fail its check.
    void serveInfo(const QString& clientVersion, const QString& basisVersion, bool restart = false,
        const QString& installerSha1 = sha1Of(installerBytes))
    {
        QJsonObject data;
        if (!clientVersion.isEmpty())
            data.insert("client",
                QJsonObject { { "version", clientVersion }, { "download_url", server.url("/installer") },
                    { "download_sha1", installerSha1 }, { "download_size", installerBytes.size() } });
        if (!basisVersion.isEmpty())
            data.insert(
                "settings_basis", QJsonObject { { "version", basisVersion }, { "need_restart", restart } });
        LoopbackHttpServer::Response response;
        // /info uses a code envelope while /settings/basis uses a success flag; each is served the
        // way its endpoint is read.
        response.body = json(QJsonObject { { "code", 0 }, { "data", data } });
        server.setResponse("/info", response);
    }

    void serveInstaller(bool stall = false)
    {
        LoopbackHttpServer::Response response;
        response.body = installerBytes;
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
            // Each resource is served under /resource/ plus its raw name, even a name such as
            // "../x".
            server.setResponse("/resource/" + it.key().toUtf8(), file);
        }
    }

    UpdaterEnvironment environment()
    {
        UpdaterEnvironment env;
        env.useStore(*store);
        env.userAgent = QStringLiteral("Dumel/1 PC/1 test");
        env.clientVersion = ownVersion;
        env.downloadDir = downloadDir;
        // Profiles are read from the member at call time, so a test may change them before work().
        env.profiles = [this] { return profiles; };
        env.publish = [this](const QString& target, const toolbox::ipc_define::PublishMsg& message) {
            record.published.append({ target, message.topic() });
            return true;
        };
        // Starting at 2 the looks answer true, true, then false; starting at 0 the first look
        // answers false; -1 answers true every time.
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
            // The stub really runs, detached, with the downloaded file as its only argument and
            // the program folder as working directory.
            return QProcess::startDetached(installer, { file }, programDir);
        };
        env.quitAgent = [this] { ++record.quits; };
        // Waits between looks cost nothing, and a download that sends no data for one second is
        // given up.
        env.sleep = [](int) {};
        env.limits.stallSeconds = 1;
        return env;
    }

    // A fresh Updater for each run, so a second run sees only what the first left on disk, in the
    // store and on the server.
    void work() { Updater(environment()).work(); }

    // The stub installer's arguments, once it has run.
    QStringList installerArguments() const
    {
        const QString recorded = installer + QStringLiteral(".argv");
        // The installer runs detached, so this polls up to 300 times 100 ms, 30 seconds; if the
        // file never appears the "<missing>" marker gives a one-item list that fails the
        // comparison.
        for (int i = 0; i < 300 && !QFileInfo::exists(recorded); ++i)
            QThread::msleep(100);
        return QString::fromUtf8(readFile(recorded)).split('\n', Qt::SkipEmptyParts);
    }

    QStringList topics() const
    {
        // Each entry reads "target:topic", in publish order.
        QStringList list;
        for (const auto& entry : record.published)
            list.append(entry.first + ':' + entry.second);
        return list;
    }

    LoopbackHttpServer server;
    QTemporaryDir root;
    std::unique_ptr<storeops::json_db::JsonDB> store;
    QString programDir;
    QString resourcesDir;
    QString appdataDir;
    QString downloadDir;
    QString installer;
    QMap<QString, QByteArray> resources;
    QJsonObject newBasis;
    // In the restart cases only profiles whose second field is true are launched again; profile 5
    // is still told about updates.
    QList<ProfileState> profiles { { 3, true }, { 5, false } };
    int clientChecksLeft = 2; // the clients quit after this many looks; below 0 they never do
    Record record;
};

// ---- client updates

TEST_F(UpdaterTest, AnyOtherClientVersionIsDownloadedCheckedAndHandedToTheInstaller)
{
    // 4.2.2 is older than the running 4.2.3 yet still installed. A basis b2 is offered too, but
    // the client update takes this run.
    serveInfo(QStringLiteral("4.2.2"), QStringLiteral("b2"));
    serveInstaller();

    work();

    // The download is named after the offered version inside the download folder.
    const QString downloaded = downloadDir + QStringLiteral("/4.2.2");
    EXPECT_EQ(readFile(downloaded), installerBytes);
    // Every profile gets the topic, including 5 whose flag is false, and then the launcher, in
    // this order.
    EXPECT_EQ(topics(),
        QStringList({ "3:setupDownloadCompleted", "5:setupDownloadCompleted",
            "KV_LAUNCHER_NAME:setupDownloadCompleted" }));
    EXPECT_EQ(installerArguments(), QStringList { downloaded });
    EXPECT_EQ(record.quits, 1);
    EXPECT_EQ(readFile(basisPath()), json(basis("b1", resources)))
        << "a client update leaves the basis alone";
}

TEST_F(UpdaterTest, AnInstallerWithAnotherSha1IsDeletedAndNothingFollows)
{
    // The served bytes are right but the listed SHA-1 is of other bytes, so the download must be
    // removed before anyone is told.
    serveInfo(QStringLiteral("4.2.4"), QString(), false, sha1Of("something else"));
    serveInstaller();

    work();

    EXPECT_FALSE(QFileInfo::exists(downloadDir + QStringLiteral("/4.2.4")));
    EXPECT_TRUE(record.published.isEmpty());
    EXPECT_EQ(record.installerStarts, 0);
    EXPECT_EQ(record.quits, 0);
}

TEST_F(UpdaterTest, AStalledInstallerDownloadEndsTheCheckAndTheNextOneResumesIt)
{
    serveInfo(QStringLiteral("4.2.4"), QString());
    // The server stops partway through the body; with stallSeconds at 1 the run gives up and keeps
    // the 4500 bytes it has.
    serveInstaller(true);

    work();

    const QString downloaded = downloadDir + QStringLiteral("/4.2.4");
    EXPECT_EQ(readFile(downloaded), installerBytes.left(installerBytes.size() / 2));
    EXPECT_TRUE(record.published.isEmpty());
    EXPECT_EQ(record.installerStarts, 0);

    serveInstaller(false);
    work();

    EXPECT_EQ(readFile(downloaded), installerBytes);
    // The resumed request asks only for what is missing: "bytes=4500-".
    EXPECT_EQ(server.requests().back().headers.value("range"),
        "bytes=" + QByteArray::number(installerBytes.size() / 2) + "-");
    EXPECT_EQ(installerArguments(), QStringList { downloaded });
    EXPECT_EQ(record.quits, 1);
}

TEST_F(UpdaterTest, ClientsThatNeverQuitLeaveTheInstallerForTheNextCheck)
{
    serveInfo(QStringLiteral("4.2.4"), QString());
    serveInstaller();
    // Clients never quit, so the three notices go out but the installer never starts and the agent
    // stays.
    clientChecksLeft = -1;

    work();

    EXPECT_EQ(record.published.size(), 3);
    EXPECT_EQ(record.installerStarts, 0);
    EXPECT_EQ(record.quits, 0);

    clientChecksLeft = 0;
    // With 0 the first look finds no client; exactly one more request, /info, shows the installer
    // was not fetched again.
    const std::size_t requestsBefore = server.requests().size();
    work();

    EXPECT_EQ(server.requests().size(), requestsBefore + 1) << "the checked download is used again";
    EXPECT_EQ(installerArguments(), QStringList { downloadDir + QStringLiteral("/4.2.4") });
    EXPECT_EQ(record.quits, 1);
}

TEST_F(UpdaterTest, AClientVersionThatIsNoPlainFileNameIsRefused)
{
    // A version used as a file name that would climb out of the download folder.
    serveInfo(QStringLiteral("../../x"), QString());
    serveInstaller();
    const auto before = filesBelow(root.path());

    work();

    // Comparing every file under the root catches a write anywhere, not just at the path the name
    // points to.
    EXPECT_EQ(filesBelow(root.path()), before);
    EXPECT_FALSE(QFileInfo::exists(root.filePath("x")));
    EXPECT_TRUE(record.published.isEmpty());
    EXPECT_EQ(record.installerStarts, 0);
}

TEST_F(UpdaterTest, AnAnswerWithoutVersionsChangesNothing)
{
    // Runs with the default /info answer from SetUp.
    const auto before = filesBelow(root.path());

    work();

    EXPECT_EQ(filesBelow(root.path()), before);
    EXPECT_TRUE(record.published.isEmpty());
}

// ---- basis settings and resources

TEST_F(UpdaterTest, NewBasisSettingsAreInstalledWithEveryFileTheyList)
{
    // sorbane.pak changes, drivers.pak keeps its bytes and extra.dat is new.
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
    // The store reports the version of the newly written basis file.
    EXPECT_EQ(store->reader().settingVersion(), "b2") << "the store reads the new file";
    QList<QByteArray> fetched;
    for (const auto& request : server.requests())
        fetched.append(request.path);
    EXPECT_TRUE(fetched.contains("/resource/drivers.pak"))
        << "an unchanged file of a changed list comes again";
    // Downloaded resources do not stay behind in the download folder once they are installed.
    EXPECT_EQ(filesBelow(downloadDir), (QMap<QString, QByteArray>()));
    EXPECT_TRUE(record.published.isEmpty()) << "no restart was asked for";
    EXPECT_TRUE(record.launchedProfiles.isEmpty());
    EXPECT_EQ(record.launcherStarts, 0);
}

TEST_F(UpdaterTest, AResourceWithAnotherSha1LeavesEverythingAsItWasUntilTheNextCheck)
{
    // The listed SHA-1 of drivers.pak is that of "new drivers", but the served bytes differ, so
    // one file fails its check.
    const QMap<QString, QByteArray> next { { "sorbane.pak", "new pack" }, { "drivers.pak", "new drivers" } };
    QMap<QString, QByteArray> served = next;
    served["drivers.pak"] = "tampered drivers";
    serveInfo(QString(), QStringLiteral("b2"));
    serveBasis(QStringLiteral("b2"), next, served);
    const auto programBefore = filesBelow(programDir);
    const auto appdataBefore = filesBelow(appdataDir);

    work();

    // The good sorbane.pak is not installed either, and the basis file keeps b1.
    EXPECT_EQ(filesBelow(programDir), programBefore);
    EXPECT_EQ(filesBelow(appdataDir), appdataBefore);
    EXPECT_EQ(filesBelow(downloadDir), (QMap<QString, QByteArray>()));

    // The same version b2 is tried again on the next run, so the failed attempt did not mark it as
    // done.
    serveBasis(QStringLiteral("b2"), next, next);
    work();

    EXPECT_EQ(readFile(resourcesDir + QStringLiteral("/drivers.pak")), "new drivers");
    EXPECT_EQ(readFile(resourcesDir + QStringLiteral("/sorbane.pak")), "new pack");
}

TEST_F(UpdaterTest, AResourceNameThatIsNoPlainFileNameIsRefused)
{
    // One bad name next to a good one: the unchanged tree below shows that even sorbane.pak keeps
    // its old pack.
    const QMap<QString, QByteArray> next { { "../x", "escaped" }, { "sorbane.pak", "new pack" } };
    serveInfo(QString(), QStringLiteral("b2"));
    serveBasis(QStringLiteral("b2"), next, next);
    const auto before = filesBelow(root.path());

    work();

    EXPECT_EQ(filesBelow(root.path()), before);
    EXPECT_FALSE(QFileInfo::exists(programDir + QStringLiteral("/x")));
}

struct RestartCase
{
    const char* name;
    QList<ProfileState> profiles;
    bool resourceFails;
    QList<qint64> launchedProfiles;
    int launcherStarts;
};

// Gives each parameter its case name in test output.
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
    profiles = c.profiles;
    const QMap<QString, QByteArray> next { { "sorbane.pak", "new pack" } };
    QMap<QString, QByteArray> served = next;
    // The served bytes do not match the listed SHA-1, so installing fails after the clients were
    // asked to quit.
    if (c.resourceFails)
        served["sorbane.pak"] = "truncated";
    serveInfo(QString(), QStringLiteral("b2"), true);
    serveBasis(QStringLiteral("b2"), next, served);

    work();

    // One notice per profile, then readyToUpdateSettings to the launcher last.
    EXPECT_EQ(record.published.size(), c.profiles.size() + 1);
    EXPECT_EQ(record.published.back(),
        qMakePair(QStringLiteral("KV_LAUNCHER_NAME"), QStringLiteral("readyToUpdateSettings")));
    EXPECT_EQ(record.launchedProfiles, c.launchedProfiles);
    EXPECT_EQ(record.launcherStarts, c.launcherStarts);
    EXPECT_EQ(
        readFile(resourcesDir + QStringLiteral("/sorbane.pak")), c.resourceFails ? "old pack" : "new pack");
}

// With profiles 3 and 7 in use only they are started again; with none in use the launcher starts
// once instead; after a good install profile 3 is started again.
INSTANTIATE_TEST_SUITE_P(Restart, UpdaterRestartTest,
    ::testing::Values(RestartCase { "profiles_in_use_resource_fails",
                          { { 3, true }, { 5, false }, { 7, true } }, true, { 3, 7 }, 0 },
        RestartCase { "no_profile_in_use_resource_fails", { { 5, false } }, true, {}, 1 },
        RestartCase { "profiles_in_use_installed", { { 3, true } }, false, { 3 }, 0 }));

TEST_F(UpdaterTest, ClientsThatNeverQuitLeaveTheBasisForTheNextCheck)
{
    const QMap<QString, QByteArray> next { { "sorbane.pak", "new pack" } };
    serveInfo(QString(), QStringLiteral("b2"), true);
    serveBasis(QStringLiteral("b2"), next, next);
    // The restart was asked for, but the clients never quit, so nothing may be installed.
    clientChecksLeft = -1;
    const auto before = filesBelow(root.path());

    work();

    EXPECT_EQ(filesBelow(root.path()), before);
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
    // Only the permission bits are compared: read, write and execute for the owner, nothing for
    // group or others.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(UpdaterTest, ADownloadFolderThatIsALinkIsNotUsed)
{
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(downloadDir).path()));
    // The download folder path is a link to another folder.
    ASSERT_TRUE(QFile::link(elsewhere, downloadDir));
    serveInfo(QStringLiteral("4.2.4"), QString());
    serveInstaller();

    work();

    // Nothing is downloaded through the link, and no installer is started.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_EQ(record.installerStarts, 0);
}

} // namespace
