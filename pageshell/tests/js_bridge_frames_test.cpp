#include "support/engine_fixture.h"

#include "js_bridge_page.h"
#include "loopback_http_server.h"

#include <QFile>
#include <QWebEnginePage>

using namespace pageshell_test;

namespace {

const QString bridgePage = QStringLiteral("kivra://app/bridge.html");

QString reply(int value)
{
    return QStringLiteral("__kivra__sendToJavascript__({\"v\":%1})").arg(value);
}

} // namespace

class JsBridgeFramesTest : public EngineFixture
{
protected:
    // The id of the sub-frame document that said hello with this query.
    int frameSaidHello(const QString& query, CallRecorder::Call* call = nullptr)
    {
        CallRecorder::Call found;
        if (!recorder_.waitFor(QStringLiteral("l[s:frame-hello,s:") + query + QLatin1Char(']'), &found))
            return 0;
        if (call)
            *call = found;
        return found.frameId;
    }
    // Every call sent before it has arrived once the marker has.
    bool marker(QWebEnginePage* page, const QString& name)
    {
        runJs(page, QStringLiteral("f('%1')").arg(name));
        return recorder_.waitFor(QStringLiteral("l[s:%1]").arg(name));
    }
    int countStartingWith(const QString& prefix)
    {
        int count = 0;
        for (const CallRecorder::Call& call : recorder_.calls())
            count += call.text.startsWith(prefix) ? 1 : 0;
        return count;
    }
};

TEST_F(JsBridgeFramesTest, RepliesReachOnlyTheCallingFrameWhileItLives)
{
    ui::CefWgt* widget = openPage(bridgePage);
    ASSERT_TRUE(widget);
    QWebEnginePage* page = pageOf(widget);
    const pageshell::BrowserRef browser = widget->browser();
    runJs(page,
        QStringLiteral("window.__kivra__sendToJavascript__ = function (r) { f('main-got', r); };"
                       "var fr = document.createElement('iframe'); fr.id = 'fr';"
                       "fr.src = 'kivra://app/frame.html?first'; document.body.appendChild(fr);"));
    CallRecorder::Call hello;
    const int first = frameSaidHello(QStringLiteral("?first"), &hello);
    ASSERT_GE(first, 2);
    EXPECT_EQ(hello.browserId, browser->GetIdentifier());
    EXPECT_EQ(hello.origin.frameOrigin, QStringLiteral("kivra://app"));
    EXPECT_EQ(hello.origin.pageOrigin, QStringLiteral("kivra://app"));

    const pageshell::FrameRef frame = browser->GetFrame(first);
    ASSERT_TRUE(frame);
    EXPECT_FALSE(browser->GetFrame(first + 1 == 2147483647 ? 2 : first + 1));
    frame->ExecuteJavaScript(reply(1), QString(), 107);
    CallRecorder::Call got;
    ASSERT_TRUE(recorder_.waitFor(QStringLiteral("l[s:frame-got,o{v=i:1}]"), &got));
    EXPECT_EQ(got.frameId, first);
    browser->GetMainFrame()->ExecuteJavaScript(reply(2));
    ASSERT_TRUE(recorder_.waitFor(QStringLiteral("l[s:main-got,o{v=i:2}]"), &got));
    EXPECT_EQ(got.frameId, 1);
    EXPECT_EQ(countStartingWith(QStringLiteral("l[s:main-got,o{v=i:1}")), 0);
    EXPECT_EQ(countStartingWith(QStringLiteral("l[s:frame-got,o{v=i:2}")), 0);

    // The same iframe navigates: a new document with a new id; the old one gets nothing any more.
    runJs(page, QStringLiteral("document.getElementById('fr').src = 'kivra://app/frame.html?second';"));
    const int second = frameSaidHello(QStringLiteral("?second"));
    ASSERT_GE(second, 2);
    EXPECT_NE(second, first);
    ASSERT_TRUE(waitUntil([&] { return !browser->GetFrame(first); }));
    frame->ExecuteJavaScript(reply(3));
    // Even a reply naming the old id directly is not routed to the new document.
    testsupport::runJsInWorld(page, pageshell::bridgeGuardWorld,
        QStringLiteral("__kivra_bridge__.deliver(%1, '{\"v\":4}')").arg(first));
    ASSERT_TRUE(marker(page, QStringLiteral("after-navigation")));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(countStartingWith(QStringLiteral("l[s:frame-got,o{v=i:3}")), 0);
    EXPECT_EQ(countStartingWith(QStringLiteral("l[s:frame-got,o{v=i:4}")), 0);

    // Gone for good: removed from the page.
    runJs(page, QStringLiteral("document.getElementById('fr').remove();"));
    ASSERT_TRUE(waitUntil([&] { return !browser->GetFrame(second); }));
}

TEST_F(JsBridgeFramesTest, LoopbackFrameReportsItsOriginBesideThePages)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    QFile file(QStringLiteral(KIVRA_TEST_DATA_DIR "/frame.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    LoopbackHttpServer::Response response;
    response.body = file.readAll();
    response.headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/html"));
    server.setResponse("/frame.html", response);

    ui::CefWgt* widget = openPage(bridgePage);
    ASSERT_TRUE(widget);
    QWebEnginePage* page = pageOf(widget);
    const QString frameUrl = server.url(QStringLiteral("/frame.html")) + QStringLiteral("?remote");
    runJs(page,
        QStringLiteral(
            "var fr = document.createElement('iframe'); fr.src = '%1'; document.body.appendChild(fr);")
            .arg(frameUrl));
    CallRecorder::Call hello;
    const int id = frameSaidHello(QStringLiteral("?remote"), &hello);
    ASSERT_GE(id, 2);
    const QUrl remote(frameUrl);
    EXPECT_EQ(hello.origin.frameOrigin, QStringLiteral("http://127.0.0.1:%1").arg(remote.port()));
    EXPECT_EQ(hello.origin.pageOrigin, QStringLiteral("kivra://app"));
    EXPECT_EQ(hello.origin.pageUrl, QUrl(bridgePage));

    // A reply crosses the origin boundary only into that frame.
    widget->browser()->GetFrame(id)->ExecuteJavaScript(reply(5));
    CallRecorder::Call got;
    ASSERT_TRUE(recorder_.waitFor(QStringLiteral("l[s:frame-got,o{v=i:5}]"), &got));
    EXPECT_EQ(got.frameId, id);
}

// document.open erases the listeners of the frame's window: the frame's calls still get their replies,
// each time the page writes it anew.
TEST_F(JsBridgeFramesTest, AFrameThePageWroteGetsItsReplies)
{
    ui::CefWgt* widget = openPage(bridgePage);
    ASSERT_TRUE(widget);
    QWebEnginePage* page = pageOf(widget);
    runJs(page,
        QStringLiteral("var fr = document.createElement('iframe'); fr.src = 'kivra://app/frame.html?base';"
                       " document.body.appendChild(fr);"
                       "function write(tag) { var d = fr.contentDocument; d.open(); d.write('<script>"
                       "window.__kivra__sendToJavascript__ = function (r) { f(\"frame-got\", r); };"
                       " f(\"frame-hello\", \"' + tag + '\");<' + '/script>'); d.close(); }"
                       "true"));
    // A frame of the page's own that the page then writes anew. (The engine does not always run the
    // bridge in the empty document of a frame without an address, nor in one moved to about:blank.)
    ASSERT_GE(frameSaidHello(QStringLiteral("?base")), 2);
    runJs(page, QStringLiteral("write('written'); true"));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const QString tag = QStringLiteral("written%1").arg(round == 1 ? QString() : QString::number(round));
        if (round > 1)
            runJs(page, QStringLiteral("write('%1'); true").arg(tag));
        const int id = frameSaidHello(tag);
        ASSERT_GE(id, 2);
        const pageshell::FrameRef frame = widget->browser()->GetFrame(id);
        ASSERT_TRUE(frame);
        frame->ExecuteJavaScript(reply(10 + round));
        CallRecorder::Call got;
        ASSERT_TRUE(recorder_.waitFor(QStringLiteral("l[s:frame-got,o{v=i:%1}]").arg(10 + round), &got));
        EXPECT_EQ(got.frameId, id);
    }
}
