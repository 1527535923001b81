#include "jsapi_fixture.h"

#include "app_global/app_global.h"
#include "cefclient/cef_initializer.h"

#include "loopback_http_server.h"

#include <testsupport/fake_opener.h>
#include <testsupport/page_wait.h>
#include <testsupport/tcp_listeners.h>
#include <testsupport/tls_listener.h>
#include <toolbox/js/js_value_json.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryFile>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <tuple>
#include <vector>

#include <unistd.h>

using namespace jsapi_test;
using testsupport::runJs;
using testsupport::waitUntil;

namespace {

// The error route's query, read as the page reads it: everything after "?" in the fragment.
QUrlQuery errorQuery(const QUrl& url)
{
    // FullyEncoded keeps percent escapes, so an escaped & or = inside a value stays apart from the
    // query's own separators. For "#/error/server?code=-102&message=…" the result is
    // "code=-102&message=…". With no '?' at all, indexOf gives -1, and mid(0) takes the whole
    // fragment.
    const QString fragment = url.fragment(QUrl::FullyEncoded);
    return QUrlQuery(fragment.mid(fragment.indexOf(QLatin1Char('?')) + 1));
}

class HooksView : public JsApiTest
{
protected:
    // Loads the address in the main view and waits until the view shows the error route or the time
    // is up; the view's last address.
    QUrl loadAndWaitForErrorRoute(const QString& address, int timeoutMs = 20000)
    {
        view_->loadUrl(address);
        // The wait's result is not checked here, so a timeout shows up as the caller's assertions
        // failing on the returned address.
        waitUntil([this] { return page()->url().toString().startsWith("kivra://dist/index.html#/error/"); },
            timeoutMs);
        return page()->url();
    }
};

} // namespace

TEST_F(HooksView, RefusedConnectionsShowTheServerErrorRouteWithTheExactAddress)
{
    agentclient_test::RefusingPort closed;
    const QString failed = QStringLiteral("http://127.0.0.1:%1/shop?a=1&b=2#top").arg(closed.port());
    // The start address shares the port but differs in path, query and fragment, so the route's
    // url must be the exact failed address rather than the start address.
    app_global::setStartURL(QStringLiteral("http://127.0.0.1:%1/").arg(closed.port()));
    const QUrl shown = loadAndWaitForErrorRoute(failed);
    ASSERT_TRUE(shown.toString().startsWith("kivra://dist/index.html#/error/server?"))
        << shown.toString().toStdString();
    const QUrlQuery query = errorQuery(shown);
    // The route carries both Chromium's net error number and its name, -102 with
    // ERR_CONNECTION_REFUSED.
    EXPECT_EQ(query.queryItemValue("code"), QStringLiteral("-102"));
    EXPECT_EQ(query.queryItemValue("message"), QStringLiteral("ERR_CONNECTION_REFUSED"));
    // FullyDecoded undoes the escaping the route put on the address, so the comparison is with the
    // address as loaded, both query items and the "#top" fragment included.
    EXPECT_EQ(query.queryItemValue("url", QUrl::FullyDecoded), failed);
}

TEST_F(HooksView, UnresolvableNamesShowTheDnsRoute)
{
    // The test program gives the engine a host resolver rule mapping nx.test to NOTFOUND, so this
    // lookup fails without leaving the machine.
    app_global::setStartURL(QStringLiteral("http://nx.test/"));
    const QUrl shown = loadAndWaitForErrorRoute(QStringLiteral("http://nx.test/"));
    const QUrlQuery query = errorQuery(shown);
    EXPECT_TRUE(shown.toString().startsWith("kivra://dist/index.html#/error/dns?"))
        << shown.toString().toStdString();
    // For -105 with ERR_NAME_NOT_RESOLVED the route chosen is dns rather than server.
    EXPECT_EQ(query.queryItemValue("code"), QStringLiteral("-105"));
    EXPECT_EQ(query.queryItemValue("message"), QStringLiteral("ERR_NAME_NOT_RESOLVED"));
}

TEST_F(HooksView, ServerStatusPagesStay)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response failure;
    failure.status = 500;
    failure.body = "<html><body>broken</body></html>";
    failure.headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/html"));
    server.setResponse("/broken", failure);
    const QString address = server.url(QStringLiteral("/broken"));
    app_global::setStartURL(address);
    // A 500 answer with an HTML body is a page the server sent, not a failed load: after waiting
    // up to 5 s, the view must still show the address itself and not the error route.
    const QUrl shown = loadAndWaitForErrorRoute(address, 5000);
    EXPECT_EQ(shown, QUrl(address));
}

TEST_F(HooksView, LinksToOtherOriginsOpenInTheSystemBrowser)
{
    testsupport::FakeOpener desktop;
    ASSERT_TRUE(desktop.isValid());
    runJs(page(), QStringLiteral("document.getElementById('other').click(); true"));
    EXPECT_TRUE(waitUntil([&desktop] { return !desktop.opened().isEmpty(); }, 10000));
    EXPECT_EQ(desktop.opened(), QStringList { QStringLiteral("http://127.0.0.1:1/elsewhere") });
    // A condition that is never true makes waitUntil simply run the event loop for 500 ms, giving
    // any navigation that followed the click time to happen before the address is checked.
    waitUntil([] { return false; }, 500);
    // The other origin went to the system browser only; the view still shows its own page.
    EXPECT_EQ(page()->url(), QUrl("kivra://dist/index.html"));
}

TEST_F(HooksView, LocalFilesNeverLoadInAFrame)
{
    // QTemporaryFile replaces the XXXXXX with a unique part and removes the file when local goes
    // out of scope.
    QTemporaryFile local(QDir::temp().filePath(QStringLiteral("kivra_local_XXXXXX.html")));
    ASSERT_TRUE(local.open());
    local.write("<html><body>local-secret</body></html>");
    local.flush();
    runJs(page(),
        QStringLiteral("var f = document.createElement('iframe'); f.id = 'local'; f.src = '%1';"
                       " document.body.appendChild(f); true")
            .arg(QUrl::fromLocalFile(local.fileName()).toString()));
    waitUntil([] { return false; }, 2000);
    // The script returns the frame's text, an empty string when it has no body, or 'denied' when
    // access throws. Only the marker's absence is asserted, so a blocked frame and an empty one
    // both pass.
    const QString seen = runJs(page(),
        QStringLiteral("(function () { try { var d = document.getElementById('local').contentDocument;"
                       " return d && d.body ? d.body.innerText : ''; } catch (e) { return 'denied'; } })()"))
                             .toString();
    EXPECT_FALSE(seen.contains("local-secret")) << seen.toStdString();
}

TEST_F(HooksView, PushesReachEveryPageAsDataOnly)
{
    // The second view is deleted before the pushes, so sendToAllBrowsers runs after a browser has
    // closed. Exactly one reply is expected, from the main page.
    ui::CefWgt* dialog = openView(QStringLiteral("kivra://dist/index.html"));
    ASSERT_NE(dialog, nullptr);
    QWebEnginePage* dialogPage = dialog->browser()->page();
    delete dialog; // a web dialog that closed
    cefclient::CefInitializer* engine = app_global::cefInitializer();
    // 'alert(1)' is script, not JSON data, so sendToAllBrowsers must refuse it with false; only
    // the JSON object on the next line goes through.
    EXPECT_FALSE(engine->sendToAllBrowsers(QStringLiteral("alert(1)")));
    // The non-ASCII name checks that the push reaches the page's reply through UTF-8 unchanged.
    EXPECT_TRUE(engine->sendToAllBrowsers(QString::fromUtf8(R"({"name":"新订单","n":1})")));
    EXPECT_TRUE(waitForReplies(1));
    const QJsonArray got = replies();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got.at(0).toObject().value("name").toString(), QString::fromUtf8("新订单"));
    Q_UNUSED(dialogPage)
}

namespace {

// The page shown in a developer-tools window, when one is open.
QWebEnginePage* developerToolsPage()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!qobject_cast<ui::CefDevToolWgt*>(window) || !window->isVisible())
            continue;
        // Hidden tool windows are skipped; the first visible CefDevToolWgt that has a web view
        // gives the page.
        if (auto* view = window->findChild<QWebEngineView*>())
            return view->page();
    }
    return nullptr;
}

class DevelopModeView : public JsApiTest
{
protected:
    void beforeEngine() override
    {
        // Start-up reads getUserConfig, so the reply is set before the engine starts; it turns
        // developer mode on for every test of this fixture.
        agent_.setReply("getUserConfig", true, { R"({"isDevelopModelEnable":true})" });
    }
};

} // namespace

// Every local account reaches a loopback port, and the engine's debugging port asks nobody who they
// are: developer mode shows the tools in a window of the program instead.
TEST_F(DevelopModeView, DeveloperModeOpensTheToolsInAWindowAndNoPort)
{
    // The engine opens its remote debugging port through this variable; it must stay unset even in
    // developer mode.
    EXPECT_TRUE(qgetenv("QTWEBENGINE_REMOTE_DEBUGGING").isEmpty());
    view_->showDevToolWindow();
    ASSERT_TRUE(waitUntil([this] {
        QWebEnginePage* tools = developerToolsPage();
        // The tools count as shown only when the view reports them, a visible tools window exists
        // and its page is a devtools: page with readyState complete, all checked on each poll.
        return view_->devToolVisible() && tools && tools->url().scheme() == QLatin1String("devtools")
            && runJs(tools, QStringLiteral("document.readyState"), 2000).toString()
            == QLatin1String("complete");
    }));
    // The fake agent's bus lives in this process: its ports are the only ones that may listen.
    QList<int> listening = testsupport::listeningTcpPorts(::getpid());
    // Removing the agent's four bus ports leaves any other port this process listens on, a
    // debugging port included; the list must end up empty.
    for (const int port : { agent_.clientSendPort(), agent_.clientRecvPort(), agent_.serverSendPort(),
             agent_.serverRecvPort() })
        listening.removeAll(port);
    EXPECT_EQ(listening, QList<int>());
}

TEST_F(HooksView, WithoutDeveloperModeNoRemoteDebugging)
{
    // With the plain fixture, developer mode off, the variable must be unset too.
    EXPECT_TRUE(qgetenv("QTWEBENGINE_REMOTE_DEBUGGING").isEmpty());
}

TEST_F(HooksView, RepliesReachTheCallingFrameAndNoneAfterItHasGone)
{
    // An empty successful answer to getPrinterList, so that a call from the frame gets a reply.
    agent_.setReply("getPrinterList", true, {});
    runJs(page(),
        QStringLiteral(
            "var f = document.createElement('iframe'); f.id = 'sub'; f.src = 'kivra://dist/frame.html';"
            " document.body.appendChild(f); true"));
    ASSERT_TRUE(waitUntil([this] {
        return runJs(
            page(), QStringLiteral("!!(document.getElementById('sub').contentWindow.callNative)"), 2000)
            .toBool();
    }));
    waitUntil([] { return false; }, 500);
    runJs(
        page(), QStringLiteral("document.getElementById('sub').contentWindow.callNative('in-frame'); true"));
    EXPECT_TRUE(waitUntil([this] {
        return runJs(page(), QStringLiteral("document.getElementById('sub').contentWindow.__replies.length"),
                   2000)
                   .toInt()
            == 1;
    }));
    // The reply carries the id 'in-frame' and lands only in the frame's __replies; the main page's
    // list stays empty.
    EXPECT_EQ(runJs(page(), QStringLiteral("document.getElementById('sub').contentWindow.__replies[0].id"))
                  .toString(),
        QStringLiteral("in-frame"));
    EXPECT_TRUE(replies().isEmpty()) << "the main frame did not call";

    // Frame 1 is the main frame, the same id dispatch uses by default; removing it must leave
    // exactly the child's id.
    QList<int> frames = browser()->GetFrameIdentifiers();
    frames.removeAll(1);
    ASSERT_EQ(frames.size(), 1);
    const int gone = frames.first();
    runJs(page(), QStringLiteral("document.getElementById('sub').remove(); true"));
    ASSERT_TRUE(waitUntil([this, gone] { return !browser()->GetFrame(gone); }));
    // Once the browser no longer knows the frame, a getPrinters call is dispatched as if from that
    // frame's id. The reply has no frame to reach and must not fall back to the main frame.
    dispatchList(toolbox::jsValueFromJson(envelope("pc.print.getPrinters")).GetList(), gone);
    waitUntil([] { return false; }, 500);
    EXPECT_TRUE(replies().isEmpty());
}

TEST_F(HooksView, ForceRefreshReloadsTheCallingPage)
{
    runJs(page(), QStringLiteral("window.marker = 1; true"));
    // forceRefresh reloads the calling page, so the marker set in its window is gone once the new
    // document runs.
    dispatch(envelope("pc.browser.forceRefresh"));
    EXPECT_TRUE(waitUntil(
        [this] { return runJs(page(), QStringLiteral("window.marker === undefined"), 2000).toBool(); }));
}

TEST_F(HooksView, AStoppedLoadStaysWithoutErrorRoute)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response slow;
    slow.body = QByteArray(4096, 'x');
    // With stall set, the response is held open, so the load is still running when StopLoad is
    // called.
    slow.stall = true;
    server.setResponse("/slow", slow);
    const QString address = server.url(QStringLiteral("/slow"));
    app_global::setStartURL(address);
    view_->loadUrl(address);
    ASSERT_TRUE(waitUntil([this] { return browser()->IsLoading(); }, 10000));
    waitUntil([] { return false; }, 500);
    // The load must have been seen running, and 500 ms later it is stopped. 2 s after that the
    // page must not be on the error route: a stop is not a failed load.
    browser()->StopLoad();
    waitUntil([] { return false; }, 2000);
    EXPECT_FALSE(page()->url().toString().startsWith("kivra://dist/index.html#/error/"))
        << page()->url().toString().toStdString();
}

TEST_F(HooksView, UntrustedCertificatesShowTheServerRoute)
{
    testsupport::TlsListener listener;
    ASSERT_TRUE(listener.isReady());
    const QString address = listener.url(QStringLiteral("/shop"));
    app_global::setStartURL(address);
    const QUrl shown = loadAndWaitForErrorRoute(address);
    const QUrlQuery query = errorQuery(shown);
    EXPECT_TRUE(shown.toString().startsWith("kivra://dist/index.html#/error/server?"))
        << shown.toString().toStdString();
    // For an untrusted certificate, -202 with ERR_CERT_AUTHORITY_INVALID, the route is server, the
    // same route as a refused connection.
    EXPECT_EQ(query.queryItemValue("code"), QStringLiteral("-202"));
    EXPECT_EQ(query.queryItemValue("message"), QStringLiteral("ERR_CERT_AUTHORITY_INVALID"));
}

TEST_F(HooksView, EachLoadReportsItsStateWithTheBrowsersId)
{
    // Each tuple is the browser's id, loading, can go back and can go forward, in the order the
    // client's signal sends them.
    std::vector<std::tuple<int, bool, bool, bool>> states;
    QObject::connect(app_global::cefInitializer()->GetClient().get(),
        &pageshell::PageshellClient::LoadStateChangedSignal, page(),
        [&states](int id, bool loading, bool back, bool forward) {
            states.emplace_back(id, loading, back, forward);
        });
    view_->loadUrl(QStringLiteral("kivra://dist/frame.html"));
    // Two states at least, the last one not loading, means this load has finished.
    ASSERT_TRUE(waitUntil([&states] { return states.size() >= 2 && !std::get<1>(states.back()); }));
    const int id = browser()->GetIdentifier();
    EXPECT_EQ(states.front(), std::make_tuple(id, true, false, false));
    // The load starts with neither back nor forward. It ends with back on, because frame.html
    // follows index.html in this view's history, and forward still off.
    EXPECT_EQ(states.back(), std::make_tuple(id, false, true, false));
}
