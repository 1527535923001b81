/*
 * Tests Uploader against the loopback server: postPayLoad sends the payload or the form fields as
 * a POST body, and uploadFile sends a multipart body with the file as one part. SetUp registers
 * "/accept" (200, "ok") and "/fail" (500), and each test then checks the requests the server
 * recorded. Only a 2xx answer counts as delivered. A missing file, a non-HTTP URL or a server that
 * stalls gives false.
 */
#include "loopback_http_server.h"

#include <netfetch/uploader.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using transporter::PostReqInfo;
using transporter::Uploader;

namespace {

class UploadTest : public ::testing::Test
{
protected:
    // Both responses keep the other defaults: ranges honoured, no stall, the body's own length.
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        LoopbackHttpServer::Response accepted;
        accepted.body = "ok";
        server.setResponse("/accept", accepted);
        LoopbackHttpServer::Response failing;
        failing.status = 500;
        failing.body = "server error";
        server.setResponse("/fail", failing);
    }

    // A report file in the test's folder, uploaded as the part "report".
    PostReqInfo reportUpload(const QByteArray& content, const QString& path)
    {
        // The QFile is closed, and its buffered bytes are written, when it goes out of scope at
        // return, so the file is complete before the caller uploads it.
        QFile file(dir.filePath(QStringLiteral("report.zip")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        PostReqInfo info(server.url(path));
        info.formFieldName = QStringLiteral("report");
        info.formFilePath = file.fileName();
        return info;
    }

    // Gives an empty Request when nothing arrived, so that callers never index an empty vector;
    // the EXPECT_EQ still records the failure.
    LoopbackHttpServer::Request onlyRequest() const
    {
        const auto requests = server.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? LoopbackHttpServer::Request() : requests.front();
    }

    LoopbackHttpServer server;
    QTemporaryDir dir;
};

TEST_F(UploadTest, PayloadIsTheBodyWithItsLength)
{
    PostReqInfo info(server.url(QStringLiteral("/accept")));
    // The non-ASCII characters make the UTF-8 byte count larger than the QString's length, so the
    // Content-Length check below compares against toUtf8().size().
    info.payload = QStringLiteral("{\"events\":[\"点单\"]}");
    info.userAgent = QStringLiteral("KivraTest/1.0");
    ASSERT_TRUE(Uploader::postPayLoad(info));
    const auto request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, info.payload.toUtf8());
    EXPECT_EQ(request.headers.value("content-length"), QByteArray::number(info.payload.toUtf8().size()));
    EXPECT_EQ(request.headers.value("user-agent"), "KivraTest/1.0");
}

TEST_F(UploadTest, EmptyPayloadIsAnEmptyPost)
{
    // A default PostReqInfo has no payload and no fields, and the test expects a POST with
    // Content-Length 0.
    ASSERT_TRUE(Uploader::postPayLoad(PostReqInfo(server.url(QStringLiteral("/accept")))));
    const auto request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers.value("content-length"), "0");
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(UploadTest, FieldsBecomeAFormBodyInKeyOrder)
{
    struct Case
    {
        QMap<QString, QString> fields;
        QByteArray body;
    };
    // QMap orders by key, so in the second case "b" is listed first but "a=1" still leads the
    // body; the space in "x y" is expected unencoded.
    const Case cases[] = {
        { { { QStringLiteral("a"), QStringLiteral("1") } }, "a=1" },
        { { { QStringLiteral("b"), QStringLiteral("x y") }, { QStringLiteral("a"), QStringLiteral("1") } },
            "a=1&b=x y" },
    };
    // The server keeps every request across cases (2 after the first case, 4 after the second), so
    // only the last two are checked, one from each call.
    for (const Case& c : cases) {
        PostReqInfo info(server.url(QStringLiteral("/accept")));
        info.fields = c.fields;
        ASSERT_TRUE(Uploader::uploadFile(info));
        ASSERT_TRUE(Uploader::postPayLoad(info));
        const auto requests = server.requests();
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(requests[requests.size() - 2].body, c.body);
        EXPECT_EQ(requests.back().body, c.body);
    }
}

// The extra field travels as its own part: its headers, a blank line, then the value. The file
// part takes its filename from the path's last component.
TEST_F(UploadTest, FileTravelsAsMultipartPart)
{
    PostReqInfo info = reportUpload("PK-crash-report-bytes", QStringLiteral("/accept"));
    info.fields.insert(QStringLiteral("version"), QStringLiteral("1.0.0"));
    ASSERT_TRUE(Uploader::uploadFile(info));
    const auto request = onlyRequest();
    EXPECT_TRUE(request.headers.value("content-type").startsWith("multipart/form-data"));
    EXPECT_TRUE(request.body.contains("name=\"version\"\r\n\r\n1.0.0\r\n"));
    EXPECT_TRUE(request.body.contains("name=\"report\"; filename=\"report.zip\""));
    EXPECT_TRUE(request.body.contains("PK-crash-report-bytes"));
}

TEST_F(UploadTest, OnlyA2xxAnswerCountsAsDelivered)
{
    EXPECT_FALSE(Uploader::uploadFile(reportUpload("data", QStringLiteral("/fail"))));
    PostReqInfo post(server.url(QStringLiteral("/fail")));
    post.payload = QStringLiteral("{}");
    EXPECT_FALSE(Uploader::postPayLoad(post));

    // The URL is "/accept", which would answer 200, so the failure can only come from the missing
    // file.
    PostReqInfo missingFile(server.url(QStringLiteral("/accept")));
    missingFile.formFieldName = QStringLiteral("report");
    missingFile.formFilePath = dir.filePath(QStringLiteral("missing.zip"));
    EXPECT_FALSE(Uploader::uploadFile(missingFile));
}

TEST_F(UploadTest, SilentServerIsGivenUp)
{
    // A stalled response sends its headers and half of the body, then nothing; a small
    // stallTimeout has to make postPayLoad give up and return false.
    LoopbackHttpServer::Response stalled;
    stalled.body = "never finished";
    stalled.stall = true;
    server.setResponse("/stall", stalled);
    PostReqInfo info(server.url(QStringLiteral("/stall")));
    info.payload = QStringLiteral("{}");
    info.stallTimeout = 1;
    EXPECT_FALSE(Uploader::postPayLoad(info));
}

TEST_F(UploadTest, OnlyHttpSchemesArePosted)
{
    // Both calls must fail for a file URL, and the loopback server is never contacted.
    PostReqInfo info(QStringLiteral("file:///tmp/kivra-upload-target"));
    info.payload = QStringLiteral("x");
    EXPECT_FALSE(Uploader::postPayLoad(info));
    EXPECT_FALSE(Uploader::uploadFile(info));
}

} // namespace
