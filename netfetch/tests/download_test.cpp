/*
 * Tests Downloader against a loopback HTTP server. Each test registers canned responses by path,
 * downloads into a not-yet-existing subdirectory of a temporary directory, then checks the file,
 * the returned content and the requests the server recorded. The cases cover resuming with and
 * without range support, error statuses, stall and whole-transfer limits, progress callbacks,
 * scheme limits, write failures and the size limits for content and for files.
 */
#include "loopback_http_server.h"

#include <netfetch/downloader.h>
#include <testsupport/hang_bound.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using transporter::Downloader;
using transporter::DownloaderReqInfo;

namespace {

// 36 bytes long: a 10-byte partial file leaves 26 to fetch, and the expected-size checks below use
// 36 and 35.
const QByteArray body = "0123456789abcdefghijklmnopqrstuvwxyz";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failing ASSERT_TRUE returns from this helper only, not from the calling test.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class DownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        ASSERT_TRUE(dir.isValid());
        // The nested directory does not exist yet, so every download also has to create the parent
        // path.
        target = dir.filePath(QStringLiteral("nested/target.bin"));
    }

    // A request for a path that serves the test body.
    DownloaderReqInfo bodyRequest()
    {
        LoopbackHttpServer::Response response;
        response.body = body;
        server.setResponse("/file", response);
        return request(QStringLiteral("/file"));
    }

    DownloaderReqInfo request(const QString& path) const
    {
        // Only the URL and localPath are set; time-outs, resume and progress keep their defaults.
        DownloaderReqInfo info(server.url(path));
        info.localPath = target;
        return info;
    }

    LoopbackHttpServer server;
    QTemporaryDir dir;
    QString target;
};

struct ResumeCase
{
    const char* name;
    QByteArray partial; // empty: no file yet
    bool serverHonoursRange;
    // The Range header of the first request; empty means no header was sent.
    QByteArray expectedRange;
};

// Lets gtest print a case by its name.
void PrintTo(const ResumeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ResumeTest : public DownloadTest, public ::testing::WithParamInterface<ResumeCase>
{
};

TEST_P(ResumeTest, ResumedDownloadEndsWithTheWholeBody)
{
    const ResumeCase& c = GetParam();
    LoopbackHttpServer::Response response;
    response.body = body;
    response.honourRange = c.serverHonoursRange;
    server.setResponse("/file", response);
    // A partial file is written only when the case has one, so NoFile starts without a target and
    // expects no Range header.
    if (!c.partial.isEmpty()) {
        QDir().mkpath(QFileInfo(target).absolutePath());
        writeFile(target, c.partial);
    }

    DownloaderReqInfo info = request(QStringLiteral("/file"));
    info.resume = true;
    // In PartialServedWhole the server answers 200 with all 36 bytes, so the first try fails with
    // a range error and the retry must replace the 10 partial bytes; appending would leave 46.
    ASSERT_TRUE(Downloader::downloadFile(info));
    EXPECT_EQ(readFile(target), body);
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // Only the first request is checked, because the whole-body case sends a second one without a
    // range.
    EXPECT_EQ(requests.front().headers.value("range"), c.expectedRange);
}

// The name generator names each instance after its case instead of an index.
INSTANTIATE_TEST_SUITE_P(Cases, ResumeTest,
    ::testing::Values(ResumeCase { "NoFile", QByteArray(), true, QByteArray() },
        ResumeCase { "PartialServedByRange", body.left(10), true, "bytes=10-" },
        ResumeCase { "PartialServedWhole", body.left(10), false, "bytes=10-" }),
    [](const ::testing::TestParamInfo<ResumeCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, WithoutResumeTheBodyFollowsTheOldContent)
{
    const DownloaderReqInfo info = bodyRequest();
    QDir().mkpath(QFileInfo(target).absolutePath());
    writeFile(target, "old");
    // Without resume no Range is sent and the file is opened for appending, so the 36 bytes follow
    // the 3 old ones.
    ASSERT_TRUE(Downloader::downloadFile(info));
    EXPECT_EQ(readFile(target), "old" + body);
}

TEST_F(DownloadTest, ErrorStatusFailsAndLeavesTheTargetUntouched)
{
    LoopbackHttpServer::Response notFound;
    notFound.status = 404;
    notFound.body = "<html>gone</html>";
    server.setResponse("/gone", notFound);

    // The sink rejects the 404 page, and the empty file the download created is removed because no
    // file existed before.
    EXPECT_FALSE(Downloader::downloadFile(request(QStringLiteral("/gone"))));
    EXPECT_FALSE(QFile::exists(target));

    writeFile(target, "partial");
    DownloaderReqInfo info = request(QStringLiteral("/gone"));
    info.resume = true;
    // This time the file existed before, so it stays, and its seven bytes are neither extended nor
    // replaced.
    EXPECT_FALSE(Downloader::downloadFile(info));
    EXPECT_EQ(readFile(target), "partial");
}

TEST_F(DownloadTest, StalledServerIsGivenUpEvenWithoutTimeout)
{
    LoopbackHttpServer::Response response;
    response.body = body;
    response.stall = true;
    server.setResponse("/stall", response);
    DownloaderReqInfo info = request(QStringLiteral("/stall"));
    // A timeout of 0 sets no overall limit, so only the one-second stall limit can end the
    // half-sent body.
    info.timeout = 0;
    info.stallTimeout = 1;
    EXPECT_FALSE(Downloader::downloadFile(info));
}

// Bytes keep coming, so the stall limit never ends the transfer: the whole-transfer limit does, for
// files and for content alike.
TEST_F(DownloadTest, TimeoutEndsATransferThatGoesOnLonger)
{
    LoopbackHttpServer::Response response;
    response.body = "0123456789";
    response.endless = true;
    response.pauseMs = 100;
    server.setResponse("/trickle", response);
    DownloaderReqInfo info = request(QStringLiteral("/trickle"));
    info.timeout = 1;
    // Beyond the tests' hang bound, so that only the whole-transfer limit can end the transfer before it.
    info.stallTimeout = 2 * testsupport::kHangBoundMs / 1000;
    QElapsedTimer clock;
    // Without a working limit the transfer would go on for ever: the hang bound ends it.
    info.progress = [&clock](double, double) { return clock.elapsed() > testsupport::kHangBoundMs ? 1 : 0; };
    clock.start();
    EXPECT_FALSE(Downloader::downloadFile(info));
    // restart returns the elapsed time and starts the clock again for the content call.
    const qint64 fileMs = clock.restart();
    EXPECT_TRUE(Downloader::downloadFileContent(info).isEmpty());
    const qint64 contentMs = clock.elapsed();
    for (const qint64 ms : { fileMs, contentMs }) {
        // At least 900 ms shows that the one-second limit ended the transfer; staying below the
        // hang bound shows that the progress abort did not.
        EXPECT_GE(ms, 900);
        EXPECT_LT(ms, testsupport::kHangBoundMs);
    }
}

TEST_F(DownloadTest, ProgressCanAbort)
{
    DownloaderReqInfo info = bodyRequest();
    int calls = 0;
    // Returning 1 on the first call aborts the transfer, so the download fails after at least one
    // call.
    info.progress = [&calls](double, double) {
        ++calls;
        return 1;
    };
    EXPECT_FALSE(Downloader::downloadFile(info));
    EXPECT_GT(calls, 0);
}

TEST_F(DownloadTest, ProgressSeesTheWholeBody)
{
    DownloaderReqInfo info = bodyRequest();
    double last = 0;
    // Keeps the latest downloaded count, which must reach all 36 bytes.
    info.progress = [&last](double, double now) {
        last = now;
        return 0;
    };
    ASSERT_TRUE(Downloader::downloadFile(info));
    EXPECT_EQ(last, body.size());
}

TEST_F(DownloadTest, OnlyHttpSchemesAreFetched)
{
    const QString local = dir.filePath(QStringLiteral("secret.txt"));
    writeFile(local, "secret");
    DownloaderReqInfo info(QUrl::fromLocalFile(local).toString());
    info.localPath = target;
    EXPECT_FALSE(Downloader::downloadFile(info));
    EXPECT_TRUE(Downloader::downloadFileContent(info).isEmpty());

    LoopbackHttpServer::Response redirect;
    redirect.status = 302;
    // A 302 that points at the local file must also end in failure.
    redirect.headers.append({ "Location", QUrl::fromLocalFile(local).toEncoded() });
    server.setResponse("/redirect", redirect);
    EXPECT_FALSE(Downloader::downloadFile(request(QStringLiteral("/redirect"))));
}

TEST_F(DownloadTest, UnwritableTargetSendsNoRequest)
{
    const QString blocker = dir.filePath(QStringLiteral("plain-file"));
    writeFile(blocker, "x");
    DownloaderReqInfo info = request(QStringLiteral("/file"));
    // A path below a regular file cannot be created, so opening fails before any request and the
    // server records none.
    info.localPath = blocker + QStringLiteral("/below/target.bin");
    EXPECT_FALSE(Downloader::downloadFile(info));
    EXPECT_TRUE(server.requests().empty());
}

// The body is small enough to wait in the file's buffer: a disk that is full when the last bytes go out
// must still fail the download.
TEST_F(DownloadTest, BytesThatCannotBeWrittenOutFailTheDownload)
{
    const QString full = QStringLiteral("/dev/full");
    // Writes to /dev/full fail for lack of space, and with a body this small only the final flush
    // can report it.
    if (!QFileInfo(full).isWritable())
        GTEST_SKIP() << "no writable /dev/full here";
    DownloaderReqInfo info = bodyRequest();
    info.localPath = full;
    EXPECT_FALSE(Downloader::downloadFile(info));
}

TEST_F(DownloadTest, ContentIsTheBodyOfA2xxAnswerUpToNul)
{
    struct Case
    {
        const char* path;
        int status;
        QByteArray body;
        QString content;
    };
    // 2xx bodies come back cut at the first NUL; every other status gives an empty string.
    const Case cases[] = {
        { "/json", 200, QStringLiteral("{\"name\":\"宫保\"}").toUtf8(),
            QStringLiteral("{\"name\":\"宫保\"}") },
        { "/nul", 200, QByteArray("before\0after", 12), QStringLiteral("before") },
        { "/accepted", 203, "{\"v\":2}", QStringLiteral("{\"v\":2}") },
        { "/moved", 302, "{\"version\":\"9.9.9\"}", QString() },
        { "/gone", 404, "{\"error\":1}", QString() },
        { "/failed", 500, "{\"version\":\"9.9.9\"}", QString() },
        { "/unavailable", 503, "{\"version\":\"9.9.9\"}", QString() },
    };
    // All paths are registered before any request is made.
    for (const Case& c : cases) {
        LoopbackHttpServer::Response response;
        response.status = c.status;
        response.body = c.body;
        server.setResponse(c.path, response);
    }
    // Content stops at a NUL because the body bytes are converted as a zero-terminated string.
    for (const Case& c : cases)
        EXPECT_EQ(Downloader::downloadFileContent(request(QString::fromUtf8(c.path))), c.content) << c.path;

    DownloaderReqInfo info = request(QStringLiteral("/json"));
    info.userAgent = QStringLiteral("KivraTest/1.0");
    EXPECT_EQ(Downloader::downloadFileContent(info), QStringLiteral("{\"name\":\"宫保\"}"));
    // The last recorded request is the one that carried the user agent.
    EXPECT_EQ(server.requests().back().headers.value("user-agent"), "KivraTest/1.0");
}

// A chunk of an answer that never ends: "{\"a\":" and then spaces, 64 KB at a time.
LoopbackHttpServer::Response endlessAnswer()
{
    LoopbackHttpServer::Response response;
    // 5 bytes plus 65531 spaces makes each repeated chunk exactly 65536 bytes.
    response.body = "{\"a\":" + QByteArray(65536 - 5, ' ');
    response.endless = true;
    return response;
}

TEST_F(DownloadTest, EndlessContentStopsAtTheLimitAndFails)
{
    server.setResponse("/endless", endlessAnswer());
    DownloaderReqInfo info = request(QStringLiteral("/endless"));
    // A long overall limit, so that only the content size limit ends the endless answer.
    info.timeout = 60;
    EXPECT_TRUE(Downloader::downloadFileContent(info).isEmpty());

    // Just at the limit is still content.
    LoopbackHttpServer::Response atLimit;
    // A total equal to maxContentSize passes, because the check rejects only totals above it; one
    // more byte fails.
    atLimit.body = QByteArray(static_cast<int>(transporter::maxContentSize), 'x');
    server.setResponse("/at-limit", atLimit);
    EXPECT_EQ(Downloader::downloadFileContent(request(QStringLiteral("/at-limit"))).size(),
        transporter::maxContentSize);
    atLimit.body += 'x';
    server.setResponse("/past-limit", atLimit);
    EXPECT_TRUE(Downloader::downloadFileContent(request(QStringLiteral("/past-limit"))).isEmpty());
}

TEST_F(DownloadTest, FileLongerThanExpectedFailsAndIsRemoved)
{
    server.setResponse("/endless", endlessAnswer());
    LoopbackHttpServer::Response lying;
    lying.body = QByteArray(3 * 65536, 'i');
    // Announces 64 GiB while sending without end, so the expected-size limit has to stop it, not
    // the announced length.
    lying.announcedLength = 1024ll * 1024 * 1024 * 64;
    lying.endless = true;
    server.setResponse("/announced", lying);

    struct Case
    {
        const char* path;
        QByteArray before; // existing content resumed from
    };
    const Case cases[] = {
        { "/endless", QByteArray() },
        { "/endless", "partial" },
        { "/announced", QByteArray() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        DownloaderReqInfo info = request(QString::fromUtf8(c.path));
        info.timeout = 60;
        // A 1 MiB limit: the sink stops once the next chunk would pass it, and the download then
        // deletes the file.
        info.expectedSize = 1024 * 1024;
        if (!c.before.isEmpty()) {
            QDir().mkpath(QFileInfo(target).absolutePath());
            writeFile(target, c.before);
            info.resume = true;
        }
        EXPECT_FALSE(Downloader::downloadFile(info));
        EXPECT_FALSE(QFile::exists(target));
    }

    // A file of exactly the expected size is whole.
    DownloaderReqInfo info = bodyRequest();
    // A limit of 36 equal to the body succeeds; 35 fails and the file is removed.
    info.expectedSize = body.size();
    EXPECT_TRUE(Downloader::downloadFile(info));
    EXPECT_EQ(readFile(target), body);
    QFile::remove(target);
    info.expectedSize = body.size() - 1;
    EXPECT_FALSE(Downloader::downloadFile(info));
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
