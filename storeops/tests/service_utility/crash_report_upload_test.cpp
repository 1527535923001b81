/*
 * Tests the crash report upload against a local HTTP server. SetUp writes two dump files and an
 * index naming them, with a blank line between the names, and sets the server to answer 200 by
 * default. The upload helper runs one CrashReportUpload with a one-second stall timeout. To check
 * what was sent, uploadedEntries pulls the "report" multipart field from the single request, saves
 * it to disk, and lists its zip entries. reportFiles shows which files remain, and the tests
 * compare that with whether the server accepted the request.
 */
#include "service_utility/crash_report_upload.h"

#include "loopback_http_server.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using storeops::utility::CrashReportUpload;

namespace {

// Unlike a helper that makes folders first, this one needs the parent folder to exist already.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The bytes of the multipart part with that name.
QByteArray formPart(const LoopbackHttpServer::Request& request, const QByteArray& name)
{
    // The boundary is taken from the content-type header after "boundary=", which is 9 characters.
    // Each delimiter is that value prefixed with "--". A part's headers end at the first blank
    // line, and its content runs up to the CRLF before the next delimiter. For example, with
    // boundary X the content lies between "\r\n\r\n" and "\r\n--X". The result is empty when there
    // is no boundary, no part of that name, or a part is cut short.
    const QByteArray type = request.headers.value("content-type");
    const int at = type.indexOf("boundary=");
    if (at < 0)
        return {};
    const QByteArray boundary = "--" + type.mid(at + 9);
    const QByteArray& body = request.body;
    int start = 0;
    while ((start = body.indexOf(boundary, start)) >= 0) {
        start += boundary.size();
        const int headersEnd = body.indexOf("\r\n\r\n", start);
        const int next = body.indexOf("\r\n" + boundary, start);
        if (headersEnd < 0 || next < 0)
            break;
        if (body.mid(start, headersEnd - start).contains("name=\"" + name + "\""))
            return body.mid(headersEnd + 4, next - headersEnd - 4);
    }
    return {};
}

// The entry names of a zip archive held in memory.
QStringList zipEntries(const QByteArray& bytes, const QString& scratch)
{
    writeFile(scratch, bytes);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(scratch).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names << QString::fromUtf8(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    zip_discard(archive);
    names.sort();
    return names;
}

class CrashReportUploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(server.isListening());
        report = root.filePath("report");
        ASSERT_TRUE(QDir().mkpath(report));
        dumpA = report + "/Kivra__20261214_101010.dmp";
        dumpB = report + "/KV_LAUNCHER_NAME__20261214_101011.dmp";
        writeFile(dumpA, "dump a");
        writeFile(dumpB, "dump b");
        index = report + "/index_";
        // The empty string becomes a blank line between the two dump paths, so the upload must
        // skip blank records.
        writeIndex({ dumpA, "", dumpB });
        answer(200);
    }

    // Lines are joined with CRLF and the file ends with a lone LF, so both line endings occur. An
    // empty list writes just "\n".
    void writeIndex(const QStringList& lines) { writeFile(index, (lines.join("\r\n") + "\n").toUtf8()); }

    // Replaces the canned response for the upload path. Each call overrides the previous one, so a
    // test can switch between refusing and stalling.
    void answer(int status, bool stall = false)
    {
        LoopbackHttpServer::Response response;
        response.status = status;
        response.body = "{}";
        response.stall = stall;
        server.setResponse("/api/crash-report", response);
    }

    bool upload()
    {
        CrashReportUpload::Settings settings;
        settings.reportDir = report;
        settings.uploadUrl = server.url("/api/crash-report");
        settings.userAgent = "Dumel/1 PC/1 test";
        settings.archiveName = "4.2.3.zip";
        // One second keeps the stalled case short.
        settings.stallTimeoutSeconds = 1;
        return CrashReportUpload(settings).run();
    }

    QStringList uploadedEntries()
    {
        const auto requests = server.requests();
        // Exactly one request is expected per upload. If there is none, the list is empty rather
        // than reading past the end.
        EXPECT_EQ(requests.size(), 1u);
        if (requests.empty())
            return {};
        return zipEntries(formPart(requests.front(), "report"), root.filePath("received.zip"));
    }

    QStringList reportFiles() const
    {
        // System and hidden files are listed as well, so a leftover archive or index would show
        // up.
        return QDir(report).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir root;
    LoopbackHttpServer server;
    QString report;
    QString dumpA;
    QString dumpB;
    QString index;
};

} // namespace

// When the server accepts, the zip holds the two dumps under "report/" plus a system_info.log. The
// user agent reaches the server unchanged, and the folder ends up empty, including the index and
// the archive.
TEST_F(CrashReportUploadTest, AcceptedUploadRemovesEverySentFile)
{
    ASSERT_TRUE(upload());
    EXPECT_EQ(uploadedEntries(),
        (QStringList { "report/KV_LAUNCHER_NAME__20261214_101011.dmp", "report/Kivra__20261214_101010.dmp",
            "report/system_info.log" }));
    EXPECT_EQ(server.requests().front().headers.value("user-agent"), "Dumel/1 PC/1 test");
    EXPECT_TRUE(reportFiles().isEmpty()) << reportFiles().join(", ").toStdString();
}

TEST_F(CrashReportUploadTest, RefusedOrStalledUploadKeepsTheRecords)
{
    // A 500 answer and a 200 that stalls past the timeout both give false. The dumps and the index
    // remain, and no archive is left behind.
    for (const bool stall : { false, true }) {
        answer(stall ? 200 : 500, stall);
        EXPECT_FALSE(upload()) << "stall " << stall;
        EXPECT_EQ(reportFiles(),
            (QStringList { "KV_LAUNCHER_NAME__20261214_101011.dmp", "Kivra__20261214_101010.dmp", "index_" }))
            << "stall " << stall;
    }
}

TEST_F(CrashReportUploadTest, OnlyRegularFilesOfTheReportFolderAreSentAndDeleted)
{
    const QString outside = root.filePath("private.txt");
    writeFile(outside, "not a crash file");
    const QString link = report + "/link.dmp";
    ASSERT_TRUE(QFile::link(outside, link));
    // The index names a file outside the folder, a symlink to it, a ".." path, and a missing file.
    // Of these records, only dumpA is a regular file inside the folder.
    writeIndex({ dumpA, outside, link, report + "/../private.txt", report + "/missing.dmp" });

    ASSERT_TRUE(upload());
    EXPECT_EQ(
        uploadedEntries(), (QStringList { "report/Kivra__20261214_101010.dmp", "report/system_info.log" }));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // dumpB was not listed in the index, so it stays. The symlink is neither followed nor deleted,
    // and the outside file survives.
    EXPECT_EQ(reportFiles(), (QStringList { "KV_LAUNCHER_NAME__20261214_101011.dmp", "link.dmp" }));
}

TEST_F(CrashReportUploadTest, AnOldArchiveIsNotExtended)
{
    // A file already carrying the archive name is not a zip, yet the upload still sends exactly
    // the three expected entries.
    writeFile(report + "/4.2.3.zip", "left by an earlier run, not even a zip");
    ASSERT_TRUE(upload());
    EXPECT_EQ(uploadedEntries().size(), 3);
}

// Without an index, nothing is sent and the dumps are left in place.
TEST_F(CrashReportUploadTest, NoIndexSendsNothing)
{
    ASSERT_TRUE(QFile::remove(index));
    EXPECT_FALSE(upload());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(reportFiles(),
        (QStringList { "KV_LAUNCHER_NAME__20261214_101011.dmp", "Kivra__20261214_101010.dmp" }));
}

TEST_F(CrashReportUploadTest, AnIndexWithoutRecordsSendsNothingAndStays)
{
    // An index holding only a newline counts as empty. No request is made and the index itself is
    // kept.
    writeIndex({});
    EXPECT_FALSE(upload());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(QFileInfo::exists(index));
}
