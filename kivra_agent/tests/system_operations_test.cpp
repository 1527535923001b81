/*
 * Drives the agent's system operations (directories, proxy, user agent, start address, cache,
 * binary resources, default browser, printer panel, clipboard) through a real service handler and
 * checks each parsed reply. Each test opens a throwaway settings store where it needs one, and
 * uses loopback servers or a fake opener in place of the network and desktop. A reply is either
 * empty, with no id and no results, or carries an id and a results array, and most cases check
 * which of the two they got. The resource tests point the process-wide agent pack at a pack they
 * write into a temporary folder and restore it afterwards.
 */
#include "support/agent_store.h"
#include "support/agent_test_support.h"
#include "support/operation_call.h"

#include "main_thread_msg_processing_center.h"
#include "resources/resource_pack.h"
#include "thrift_handler/thrift_handler.h"

#include <hostos/os_path_info.h>
#include <hostos/sys/desktop.h>
#include <packreader/res_file_if.h>
#include <storeops/service_utility.h>
#include <testsupport/fake_opener.h>
#include <testsupport/hang_bound.h>
#include <testsupport/zip_pack.h>
#include <toolbox/kivra_path_info.h>

#include <loopback_http_server.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <future>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using agent_test::callFromIpcThread;
using agent_test::callOperation;
using agent_test::hasId;
using kivra_agent::ResourcePack;

namespace {

// A TCP server on loopback that takes connections and never answers them.
class SilentServer
{
public:
    SilentServer()
    {
        // Binds to port 0 on loopback, because the zeroed address leaves sin_port at 0, so the
        // kernel picks a free port; getsockname then reads back which one it chose.
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // Any failing step leaves port_ at 0, which the test checks before using the server.
        // Connections finish in the kernel's backlog of 8 but are never accepted, so a client
        // connects and then waits for an answer that never comes.
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(fd_, 8) == 0
            && getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/start").arg(port_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

class SystemOperations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(agent_test::guiApplication(), nullptr);
        // Gets the centre's singleton here on the test's thread, before any operation reaches it;
        // the result itself is not needed.
        kivra_agent::MainThreadMsgProcessingCenter::get();
    }

    QJsonObject call(const QString& method, const QJsonArray& parameters = {})
    {
        return callOperation(handler, method, parameters);
    }

    ThriftHandler::ServiceHandler handler;
};

TEST_F(SystemOperations, DirectoriesByKeyAndProfileId)
{
    agent_test::AgentStore store;
    const auto paths = toolbox::kivraPathInfo();
    struct Case
    {
        QJsonArray parameters;
        QString directory;
    };
    const Case cases[] = {
        { { "7", "resourceDir" }, paths->resourcesDir() },
        { { 7, "kivrDir" }, paths->kivraDir() },
        { { 7, "updateDir" }, paths->updatesDir() },
        { { 7, "desktopDir" }, hostos::oSPathInfo()->dirDesktop() },
        // Keys are matched exactly.
        { { "7", "ResourceDir" }, QString() },
        { { 7, "" }, QString() },
        // Only the cache folder uses the id, and a profile need not exist.
        { { 99, "cefCachePath" }, paths->cefcacheDir(99) },
    };
    // Known keys return their folder, and an unknown or miscased key still gets a real reply whose
    // one result is an empty string. That keeps it apart from the empty reply below. The id may be
    // a number or a numeric string, as "7" and 7 both show.
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.parameters).toJson(QJsonDocument::Compact).toStdString());
        const QJsonObject reply = call(QStringLiteral("getDir"), c.parameters);
        EXPECT_TRUE(hasId(reply));
        EXPECT_EQ(reply.value("results").toArray(), (QJsonArray { c.directory }));
    }
    EXPECT_FALSE(paths->resourcesDir().isEmpty());

    // Anything but a whole-number id and a key gives the empty reply.
    const QJsonArray unreadable[] = { { 7 }, { "seven", "resourceDir" }, { 7, "resourceDir", "x" }, {} };
    // The cases are: only an id, an id that is not a number, a third parameter, and no parameters
    // at all.
    for (const QJsonArray& parameters : unreadable) {
        SCOPED_TRACE(QJsonDocument(parameters).toJson(QJsonDocument::Compact).toStdString());
        const QJsonObject reply = call(QStringLiteral("getDir"), parameters);
        // An empty reply has no id and no results, unlike the unknown-key case above.
        EXPECT_EQ(reply.value("id").toString(), QString());
        EXPECT_EQ(reply.value("results").toArray(), QJsonArray());
    }
}

TEST_F(SystemOperations, ProxyUserAgentStartAddressAndCacheAnswers)
{
    agent_test::AgentStore store(QJsonObject { { "start_url", "https://shop.example/start" } });

    // With no proxy stored, the single result is a JSON text that parses to an empty object.
    const QJsonObject proxy = call(QStringLiteral("getBestProxy"));
    ASSERT_EQ(proxy.value("results").toArray().size(), 1);
    const QJsonDocument proxyText
        = QJsonDocument::fromJson(proxy.value("results").toArray().at(0).toString().toUtf8());
    EXPECT_TRUE(proxyText.isObject());
    EXPECT_TRUE(proxyText.object().isEmpty());

    EXPECT_EQ(call(QStringLiteral("needSetProxy")).value("results").toArray(), (QJsonArray { false }));

    // The expected text comes from the same library function with an empty argument. The loop
    // below shows that getUserAgent ignores its parameters, whether none, a string or a number.
    const QString ua = storeops::utility::ua(QString());
    EXPECT_FALSE(ua.isEmpty());
    for (const QJsonArray& parameters : { QJsonArray {}, QJsonArray { "other" }, QJsonArray { 5 } })
        EXPECT_EQ(
            call(QStringLiteral("getUserAgent"), parameters).value("results").toArray(), (QJsonArray { ua }));

    EXPECT_EQ(call(QStringLiteral("getStartURL")).value("results").toArray(),
        (QJsonArray { "https://shop.example/start" }));

    // No profile, no such profile: a reply saying false, not an empty reply.
    for (const QJsonArray& parameters : { QJsonArray {}, QJsonArray { 42 }, QJsonArray { "x" } }) {
        // A missing or unreadable profile id still gets a reply with an id, answered false.
        const QJsonObject reply = call(QStringLiteral("cleanCache"), parameters);
        EXPECT_TRUE(hasId(reply));
        EXPECT_EQ(reply.value("results").toArray(), (QJsonArray { false }));
    }
    EXPECT_EQ(call(QStringLiteral("launchDeviceManager")).value("results").toArray(), (QJsonArray { false }));
}

// Points the agent's resource pack at a file in a temporary folder for each test. The pack file
// may not exist yet: one test starts without it.
class BinaryResources : public SystemOperations
{
protected:
    void SetUp() override
    {
        SystemOperations::SetUp();
        ASSERT_TRUE(folder.isValid());
        // The pack path is process-wide, so the previous one is kept and put back in TearDown;
        // otherwise later tests would read from this test's folder after it is deleted.
        previousPack = ResourcePack::agentPack().packPath();
        ResourcePack::agentPack().setPackPath(packPath());
    }
    void TearDown() override { ResourcePack::agentPack().setPackPath(previousPack); }

    QString packPath() const { return folder.filePath(QStringLiteral("sorbane.pak")); }
    // Writes a new pack beside the served one and renames it over it, as the updater does.
    void replacePack(const QMap<QString, QByteArray>& entries)
    {
        // The new pack is written in the same folder, so the rename stays on one filesystem and
        // replaces the old file in one step; a reader sees either the whole old pack or the whole
        // new one.
        const QString fresh = folder.filePath(QStringLiteral("sorbane.pak.new"));
        ASSERT_TRUE(testsupport::writePack(fresh, entries));
        // ::rename returns 0 on success and overwrites the existing pack.
        ASSERT_EQ(
            ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(packPath()).constData()), 0);
    }
    QJsonArray resource(const QString& path)
    {
        const QJsonObject reply = call(QStringLiteral("getBinaryResource"), { path });
        EXPECT_TRUE(hasId(reply));
        return reply.value("results").toArray();
    }

    QTemporaryDir folder;
    QString previousPack;
};

TEST_F(BinaryResources, EntriesAsBase64AndNothingForMissingOrEmptyOnes)
{
    ASSERT_TRUE(testsupport::writePack(packPath(),
        { { "web/abc.txt", "abc" }, { "web/empty.txt", "" },
            { "web/bytes.bin", QByteArray("\x00\xff\x10\x80", 4) } }));
    // Entries come back base64-encoded as the single result: "abc" gives "YWJj". The binary entry,
    // with its zero and high bytes, checks that no text conversion touches the bytes.
    EXPECT_EQ(resource(QStringLiteral("web/abc.txt")), (QJsonArray { "YWJj" }));
    EXPECT_EQ(resource(QStringLiteral("web/bytes.bin")), (QJsonArray { "AP8QgA==" }));
    EXPECT_EQ(resource(QStringLiteral("web/missing.txt")), QJsonArray());
    // An empty entry answers the same as a missing one: a reply with no results.
    EXPECT_EQ(resource(QStringLiteral("web/empty.txt")), QJsonArray());
    EXPECT_EQ(resource(QString()), QJsonArray());
}

TEST_F(BinaryResources, APackReplacedByRenameOrMissingAtFirstIsReadAnew)
{
    // The pack does not exist yet. The reads below still find it once it appears, so a missing
    // file is not remembered.
    EXPECT_EQ(resource(QStringLiteral("index.html")), QJsonArray());

    replacePack({ { "index.html", "old" } });
    EXPECT_EQ(resource(QStringLiteral("index.html")),
        (QJsonArray { QString::fromLatin1(QByteArray("old").toBase64()) }));

    // Same size as before: the new file is told apart by its inode.
    replacePack({ { "index.html", "new" }, { "app.js", "js" } });
    EXPECT_EQ(resource(QStringLiteral("index.html")),
        (QJsonArray { QString::fromLatin1(QByteArray("new").toBase64()) }));
    EXPECT_EQ(resource(QStringLiteral("app.js")),
        (QJsonArray { QString::fromLatin1(QByteArray("js").toBase64()) }));

    // Once the file is removed, reads give nothing again.
    ASSERT_TRUE(QFile::remove(packPath()));
    EXPECT_EQ(resource(QStringLiteral("index.html")), QJsonArray());
}

// Every page load asks for dozens of files: their sizes go to the debug output, not into the log file.
TEST_F(BinaryResources, EachResourceGoesToTheDebugOutputNotTheLog)
{
    ASSERT_TRUE(testsupport::writePack(packPath(), { { "web/abc.txt", "abc" } }));
    // A captureless lambda is needed to convert to a QtMessageHandler function pointer, so the
    // collected lines live in a static. It is cleared because a static keeps its contents across
    // repeated runs of the test.
    static QStringList debugLines;
    debugLines.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
              if (type == QtDebugMsg)
                  debugLines << text;
          });
    agent_test::LogCapture log;
    EXPECT_EQ(resource(QStringLiteral("web/abc.txt")), (QJsonArray { "YWJj" }));
    // The previous handler is put back before the checks, so Qt's output works normally again when
    // they report.
    qInstallMessageHandler(previous);
    EXPECT_FALSE(log.all().contains(QStringLiteral("getResourceBinary"))) << log.all().toStdString();
    // The length is the entry's 3 bytes ("abc"), not the length of its base64 text.
    EXPECT_TRUE(debugLines.contains(QStringLiteral("getResourceBinary web/abc.txt : length: 3")))
        << debugLines.join('\n').toStdString();
}

// A pack of 115 bytes whose one entry, "a.txt" ("hello" deflated), declares 0x7FFFFF00 bytes.
const QByteArray declaresTwoGigabytes = QByteArray::fromHex(
    "504b03041400000008000000000086a610360700000000ffff7f05000000612e747874cb48cdc9c90700"
    "504b010214001400000008000000000086a610360700000000ffff7f05000000000000000000000000000000"
    "0000612e747874504b05060000000001000100330000002a0000000000");

// The size an entry declares is the pack's word: with little address space left, reading it must fail
// without asking for the memory it claims.
TEST_F(BinaryResources, AnEntryDeclaringGigabytesIsRefusedBeforeAllocating)
{
    ASSERT_EQ(declaresTwoGigabytes.size(), 115);
    QFile pack(packPath());
    ASSERT_TRUE(pack.open(QIODevice::WriteOnly) && pack.write(declaresTwoGigabytes) == 115);
    pack.close();

    // The address-space limit is set in a forked child, because lowering the hard limit cannot be
    // undone and would bind the rest of the test program. _exit skips the atexit handlers and
    // static destructors of the copied test program.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        try {
            QFile statm(QStringLiteral("/proc/self/statm"));
            if (!statm.open(QIODevice::ReadOnly))
                _exit(10);
            // The first field of /proc/self/statm is the program's total size in pages; multiplied
            // by the page size, it gives the bytes already mapped, so the limit is measured from
            // what the child already uses.
            const rlim_t mapped = static_cast<rlim_t>(statm.readAll().split(' ').value(0).toLongLong())
                * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
            // Room for the largest entry a pack may hold, and far less than the entry claims.
            const rlim_t room = mapped + 2 * static_cast<rlim_t>(resource::maxEntrySize);
            // Soft and hard limits are both set to room, so the child cannot raise them again.
            const rlimit limit { room, room };
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(11);
            ResourcePack reader(packPath());
            // Exit code 0 means the read was refused, 1 means it returned something, and 10 and 11
            // mean the setup itself failed.
            _exit(reader.read(QStringLiteral("a.txt")) ? 1 : 0);
        } catch (...) {
            // std::bad_alloc: the child must not go on running the test program's tests.
            _exit(4);
        }
    }
    int status = 0;
    // waitpid reaps the child, so it does not linger as a zombie. A crash shows up as a signal
    // instead of an exit status.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "4: the declared size was allocated";
}

TEST_F(SystemOperations, DefaultBrowserOpensOnlyWebAddresses)
{
    testsupport::FakeOpener opener;
    ASSERT_TRUE(opener.isValid());
    QTemporaryDir folder;
    const QString localFile = folder.filePath(QStringLiteral("page.html"));
    struct Case
    {
        QString address;
        bool opened;
    };
    const Case cases[] = {
        { localFile, false },
        { QStringLiteral("file://") + localFile, false },
        { QStringLiteral("ftp://host/x"), false },
        { QString(), false },
        { QStringLiteral("HTTPS://x"), true },
        { QStringLiteral("http://shop.example/a?b=1"), true },
    };
    // The opener's list grows with each address it opens, so waitForOpened(++opened) waits for the
    // running total, and the last entry belongs to this case.
    int opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const QJsonObject reply
            = callFromIpcThread(handler, QStringLiteral("launchDefaultBrowser"), { c.address });
        EXPECT_EQ(reply.value("results").toArray(), (QJsonArray { c.opened }));
        if (!c.opened)
            continue;
        const QStringList addresses = opener.waitForOpened(++opened);
        ASSERT_EQ(addresses.size(), opened);
        // Only hosts are compared, which leaves the spelling of the scheme and the rest of the
        // address out of the check.
        EXPECT_EQ(QUrl(addresses.last()).host(), QUrl(c.address).host());
    }
}

// Without the printer tool on PATH the panel is CUPS's own web page.
TEST_F(SystemOperations, PrinterPanelFallsBackToTheCupsPage)
{
    testsupport::FakeOpener opener;
    ASSERT_TRUE(opener.isValid());
    const QByteArray path = qgetenv("PATH");
    // With only the opener's folder on PATH, the printer tool cannot be found, so the operation
    // falls back to opening a web page through the opener.
    qputenv("PATH", QFile::encodeName(opener.folder()));
    const QJsonObject reply = callFromIpcThread(handler, QStringLiteral("launchPrinterPanel"));
    // PATH is restored right after the call, before anything can end the test early.
    qputenv("PATH", path);
    EXPECT_EQ(reply.value("results").toArray(), (QJsonArray { true }));
    // The fallback is the CUPS web interface on localhost port 631.
    EXPECT_EQ(opener.waitForOpened(1), QStringList { QStringLiteral("http://localhost:631/") });
}

TEST_F(SystemOperations, StartAddressCountsAsReachableOnAnyStatusAndNotWhenSilent)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // A 404 answer still counts as reachable, because the server did answer.
    LoopbackHttpServer::Response missing;
    missing.status = 404;
    server.setResponse("/start", missing);
    {
        // The inner scope destroys the first store before a second one with the silent server's
        // address replaces it.
        agent_test::AgentStore store(QJsonObject { { "start_url", server.url(QStringLiteral("/start")) } });
        EXPECT_EQ(
            call(QStringLiteral("startUrlIsReachable")).value("results").toArray(), (QJsonArray { true }));
        ASSERT_FALSE(server.requests().empty());
        // The check sends a HEAD request, carrying the same user agent that getUserAgent reports.
        EXPECT_EQ(server.requests().back().method, QByteArray("HEAD"));
        EXPECT_EQ(
            server.requests().back().headers.value("user-agent"), storeops::utility::ua(QString()).toUtf8());
    }

    SilentServer silent;
    ASSERT_NE(silent.port(), 0);
    agent_test::AgentStore store(QJsonObject { { "start_url", silent.url() } });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(call(QStringLiteral("startUrlIsReachable")).value("results").toArray(), (QJsonArray { false }));
    // Against a server that never answers, the check gives up and answers false within the hang
    // bound instead of waiting for ever.
    EXPECT_LT(timer.elapsed(), testsupport::kHangBoundMs);
}

class Clipboard : public SystemOperations
{
};

TEST_F(Clipboard, WriteAnswersAtOnceAndTheReadSeesTheLastWrite)
{
    hostos::sys::setClipboardData(QStringLiteral("before"));
    // The write is answered before the GUI thread has set anything.
    const QJsonObject written = call(QStringLiteral("setClipboardData"), { "x" });
    EXPECT_TRUE(hasId(written));
    EXPECT_EQ(written.value("results").toArray(), (QJsonArray { true }));
    // The test thread is the GUI thread and has run no events yet, so the system clipboard still
    // holds the earlier text.
    EXPECT_EQ(hostos::sys::clipboardData(), QStringLiteral("before"));
    EXPECT_EQ(callFromIpcThread(handler, QStringLiteral("getClipboardData")).value("results").toArray(),
        (QJsonArray { "x" }));

    // Two writes in a row: the read afterwards must see the second one, so writes take effect in
    // the order they were made.
    call(QStringLiteral("setClipboardData"), { "first" });
    call(QStringLiteral("setClipboardData"), { "second" });
    EXPECT_EQ(callFromIpcThread(handler, QStringLiteral("getClipboardData")).value("results").toArray(),
        (QJsonArray { "second" }));
}

// While the GUI thread is busy (this thread runs no events until each answer came): the browser and the
// printer panel do not need it and answer what the system did; the clipboard read, which does, is
// answered without a text after the centre's bound, never with an empty text that was not read.
TEST_F(SystemOperations, ABusyGuiThreadNeitherFailsTheBrowserNorMakesUpAClipboardText)
{
    hostos::sys::setClipboardData(QStringLiteral("kept"));
    testsupport::FakeOpener opener;
    ASSERT_TRUE(opener.isValid());
    struct Case
    {
        const char* operation;
        QJsonArray arguments;
        QJsonArray results;
    };
    const Case cases[] = {
        { "launchDefaultBrowser", { "https://shop.example/x" }, { true } },
        { "launchPrinterPanel", {}, { true } },
        { "getClipboardData", {}, {} },
    };
    // The panel opens as CUPS's page through the opener, whatever this machine has installed.
    const QByteArray path = qgetenv("PATH");
    // As in the fallback test, the printer panel opens through the opener whatever is installed on
    // this machine.
    qputenv("PATH", QFile::encodeName(opener.folder()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // Each call runs on another thread while this one, the GUI thread, blocks in wait_for and
        // runs no events. Capturing c by reference holds because each future is waited on within
        // its own iteration.
        auto answer = std::async(std::launch::async,
            [this, &c] { return callOperation(handler, QString::fromLatin1(c.operation), c.arguments); });
        // No operation may hang on the blocked GUI thread; the clipboard read must come back with
        // an id and an empty results array.
        ASSERT_EQ(answer.wait_for(testsupport::kHangBound), std::future_status::ready);
        const QJsonObject reply = answer.get();
        EXPECT_TRUE(hasId(reply));
        EXPECT_EQ(reply.value("results").toArray(), c.results) << QJsonDocument(reply).toJson().toStdString();
    }
    qputenv("PATH", path);
    // Once the thread is free, queued GUI work runs; the opener then reports two addresses, one
    // from the browser and one from the panel.
    QCoreApplication::processEvents();
    EXPECT_EQ(opener.waitForOpened(2).size(), 2);
}

// Clipboard texts may be passwords: the log shows their lengths only.
TEST_F(Clipboard, TextsAreLoggedAsTheirLengthOnly)
{
    agent_test::LogCapture log;
    call(QStringLiteral("setClipboardData"), { "hunter2-secret" });
    EXPECT_EQ(callFromIpcThread(handler, QStringLiteral("getClipboardData")).value("results").toArray(),
        (QJsonArray { "hunter2-secret" }));
    EXPECT_FALSE(log.all().contains(QStringLiteral("hunter2"))) << log.all().toStdString();
    // "hunter2-secret" has 14 characters, so the log holds "<14 chars>" and never the text itself.
    EXPECT_TRUE(log.all().contains(QStringLiteral("<14 chars>"))) << log.all().toStdString();
}

} // namespace
