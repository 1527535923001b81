/*
 * Tests the custom-scheme handler base class in two ways. Directly, a CountingHandler subclass
 * serves a fixed byte array. This shows which path the base hands to LoadData, what MIME type and
 * headers it derives from the URL, how it splits reads into buffer-sized copies, and that a 404
 * set in LoadData stops the size query. Through the engine fixture, pages and XHR requests are
 * served from MemoryFiles, checking UTF-8 decoding, a large body, a missing resource and a missing
 * page.
 */
#include "support/engine_fixture.h"

#include "pageshell/scheme_handler.h"

#include <QSignalSpy>
#include <QWebEnginePage>

#include <cstring>
#include <vector>

using namespace pageshell_test;

namespace {

// Counts what the base asks of its subclass.
class CountingHandler : public pageshell::PageshellSchemeHandler
{
public:
    // The base gets the scheme name; data_ is served for every path, and missing makes LoadData
    // answer 404.
    CountingHandler(const QByteArray& data, bool missing)
        : PageshellSchemeHandler(QStringLiteral("kivra"))
        , data_(data)
        , missing_(missing)
    {
    }

    // These fields record what the base called: the last path it loaded, how often it asked for
    // the size, and the byte count of each copy.
    QString loadedPath;
    int sizeQueries = 0;
    std::vector<int> copies;

protected:
    // Called by ProcessRequest with the derived path; a status set here is what GetResponseHeaders
    // later reports.
    void LoadData(const QString& path) override
    {
        loadedPath = path;
        if (missing_)
            SetStatusCode(404);
    }
    int GetDataSize() override
    {
        ++sizeQueries;
        return data_.size();
    }
    // The base's read loop chooses offset and count; the recorded counts show how it split the
    // data.
    void CopyData(void* destination, int offset, int count) override
    {
        copies.push_back(count);
        std::memcpy(destination, data_.constData() + offset, static_cast<size_t>(count));
    }

private:
    QByteArray data_;
    bool missing_;
};

} // namespace

TEST(SchemeHandler, PathsMimeTypesAndHeaders)
{
    struct Case
    {
        QString url;
        QString path;
        QString mime;
        bool charsetHeader;
    };
    // The path is host plus path, cut at whichever of ? or # comes first. A bare trailing slash
    // becomes .html, so host dist with path / gives dist.html, and no host gives .html. The MIME
    // type comes from the extension matched case-sensitively, so A.PNG and the unknown .json fall
    // back to text/html. Only text/ types get a Content-Type header with charset=utf-8.
    const Case cases[] = {
        { "kivra://dist/index.html#/general", "dist/index.html", "text/html", true },
        { "kivra://dist/app.js?v=2", "dist/app.js", "text/javascript", true },
        { "kivra://dist/app.js?v=2#x", "dist/app.js", "text/javascript", true },
        { "kivra://dist/app.css#a?b", "dist/app.css", "text/css", true },
        { "kivra://dist/", "dist.html", "text/html", true },
        { "kivra://", ".html", "text/html", true },
        { "kivra://fonts/a.woff", "fonts/a.woff", "application/x-font-woff", false },
        { "kivra://img/A.PNG", "img/A.PNG", "text/html", true },
        { "kivra://img/a.png", "img/a.png", "image/png", false },
        { "kivra://img/a.jpg", "img/a.jpg", "image/jpg", false },
        { "kivra://s/a.mp3", "s/a.mp3", "audio/mpeg", false },
        { "kivra://s/a.ogg", "s/a.ogg", "audio/ogg", false },
        { "kivra://f/a.ttf", "f/a.ttf", "text/plain", true },
        { "kivra://i/a.svg", "i/a.svg", "image/svg+xml", false },
        { "kivra://f/a.eot", "f/a.eot", "application/octet-stream", false },
        { "kivra://d/a.json", "d/a.json", "text/html", true },
    };
    for (const Case& c : cases) {
        CountingHandler handler("0123456789", false);
        EXPECT_TRUE(handler.ProcessRequest(c.url));
        EXPECT_EQ(handler.loadedPath, c.path) << c.url.toStdString();
        pageshell::SchemeResponse response;
        // Starts at -1, so a handler that never writes the length fails the check.
        qint64 length = -1;
        handler.GetResponseHeaders(response, length);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.mimeType, c.mime) << c.url.toStdString();
        // The ten bytes of the fixed data, as reported by GetDataSize.
        EXPECT_EQ(length, 10);
        if (c.charsetHeader)
            EXPECT_EQ(response.headers.value(QStringLiteral("Content-Type")),
                c.mime + QStringLiteral("; charset=utf-8"));
        else
            EXPECT_FALSE(response.headers.contains(QStringLiteral("Content-Type"))) << c.url.toStdString();
    }
}

TEST(SchemeHandler, ReadsInPiecesAndAsksNoSizeForMissingData)
{
    CountingHandler handler("0123456789", false);
    handler.ProcessRequest(QStringLiteral("kivra://a.txt"));
    char buffer[4];
    QByteArray read;
    int count = -1;
    // ReadResponse returns false once nothing is left, and count is 0 on that last call.
    while (handler.ReadResponse(buffer, 4, count))
        read.append(buffer, count);
    // A 10-byte body read through a 4-byte buffer gives copies of 4, 4 and 2, then one read with
    // nothing to copy.
    EXPECT_EQ(handler.copies, (std::vector<int> { 4, 4, 2 }));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(read, QByteArray("0123456789"));

    CountingHandler missing("0123456789", true);
    missing.ProcessRequest(QStringLiteral("kivra://gone.html"));
    pageshell::SchemeResponse response;
    qint64 length = -1;
    missing.GetResponseHeaders(response, length);
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(response.mimeType.isEmpty());
    // With a 404, the base reports length 0 and an empty MIME type without asking the subclass for
    // its size.
    EXPECT_EQ(missing.sizeQueries, 0);
}

class SchemeEngineTest : public EngineFixture
{
};

TEST_F(SchemeEngineTest, ServesPagesAndResourcesThroughTheEngine)
{
    // 10000 bytes of a to z repeating, so a byte lost or moved anywhere in the body shows up.
    QByteArray big(10000, 'x');
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    // Stored under host plus path, the form the handler derives from the XHR URL below.
    MemoryFiles::get().add(QStringLiteral("app/big.txt"), big);

    ui::CefWgt* widget = openPage(QStringLiteral("kivra://app/chinese.html"));
    ASSERT_TRUE(widget);
    QWebEnginePage* page = pageOf(widget);
    // No meta charset: the text is right only because the page's default encoding is UTF-8.
    EXPECT_EQ(runJs(page, QStringLiteral("document.getElementById('text').textContent")).toString(),
        QStringLiteral("订单已打印"));
    EXPECT_EQ(runJs(page, QStringLiteral("document.characterSet")).toString(), QStringLiteral("UTF-8"));

    runJs(page,
        QStringLiteral("window.xhrResult = null;"
                       "var x = new XMLHttpRequest(); x.open('GET', 'kivra://app/big.txt');"
                       "x.onload = function () { window.xhrResult = x.responseText; };"
                       "x.onerror = function () { window.xhrResult = 'error'; }; x.send();"));
    ASSERT_TRUE(waitUntil(
        [page] { return runJs(page, QStringLiteral("window.xhrResult !== null"), 2000).toBool(); }));
    // toLatin1 turns the ASCII response back into bytes for comparison with big.
    EXPECT_EQ(runJs(page, QStringLiteral("window.xhrResult")).toString().toLatin1(), big);

    runJs(page,
        QStringLiteral("window.missingResult = null;"
                       "var m = new XMLHttpRequest(); m.open('GET', 'kivra://app/none.txt');"
                       "m.onload = function () { window.missingResult = 'loaded ' + m.status; };"
                       "m.onerror = function () { window.missingResult = 'error'; }; m.send();"));
    ASSERT_TRUE(waitUntil(
        [page] { return runJs(page, QStringLiteral("window.missingResult !== null"), 2000).toBool(); }));
    // A missing resource makes the XHR fail with an error rather than load with a 404 status.
    EXPECT_EQ(runJs(page, QStringLiteral("window.missingResult")).toString(), QStringLiteral("error"));
    EXPECT_TRUE(MemoryFiles::get().allServedOnIo());
}

TEST_F(SchemeEngineTest, MissingPageIsBlankAndMissingScriptFails)
{
    ui::CefWgt* widget = openPage(QStringLiteral("kivra://app/broken_script.html"));
    ASSERT_TRUE(widget);
    QWebEnginePage* page = pageOf(widget);
    // True only if the page saw its missing script fail to load.
    EXPECT_TRUE(runJs(page, QStringLiteral("window.scriptFailed")).toBool());

    // The served files are counted for the whole run: a repeated run asks for the page again.
    const int servedBefore = MemoryFiles::get().requests(QStringLiteral("app/no_such_page.html"));
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    page->load(QUrl(QStringLiteral("kivra://app/no_such_page.html")));
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(finished.first().at(0).toBool()) << "a missing page is blank, not a load error";
    EXPECT_EQ(
        runJs(page, QStringLiteral("document.body ? document.body.innerHTML : ''")).toString(), QString());
    // Exactly one more request for the page, made by this load.
    EXPECT_EQ(MemoryFiles::get().requests(QStringLiteral("app/no_such_page.html")), servedBefore + 1);
}
