/*
 * Implements the JsApiTest fixture. Each test gets a started page agent, then a fresh engine with
 * the program's JS call handlers and one loaded view. At the end the dispatcher is drained, views
 * and popups are dropped and the engine is shut down. Calls of the page are queued straight into
 * AnsyJsHandler::handle with invokeMethod, so they run on the handler's own thread.
 * drainDispatcher then waits until that thread has run everything queued and the replies have had
 * time to reach the page. Replies are read back as JSON from window.__replies; the bridge's
 * document name comes from the page's application world.
 */
#include "jsapi_fixture.h"

#include "app_global/app_global.h"
#include "cefclient/cef_initializer.h"
#include "js_api/ansy_js_handler.h"
#include "js_api/js_handler.h"

#include <pageshell/pageshell_client.h>
#include <testsupport/page_wait.h>

#include <toolbox/js/js_value_json.h>

#include "support/page_agent.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMetaObject>
#include <QPointer>
#include <QSemaphore>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>

namespace jsapi_test {

using testsupport::runJs;
using testsupport::waitUntil;

void JsApiTest::SetUp()
{
    ASSERT_TRUE(kivra_test::startPageAgent(agent_, kProfileId));
    // The start address is cleared before beforeEngine runs, so one test's start address never
    // carries over into the next.
    app_global::setStartURL(QString());
    beforeEngine();
    startEngine(QStringLiteral("kivra://dist/index.html"));
}

void JsApiTest::TearDown()
{
    stopEngine();
}

void JsApiTest::startEngine(const QString& url)
{
    // A failed ASSERT returns from this helper only; SetUp then goes on with view_ left empty.
    ASSERT_TRUE(kivra_test::startEngine());
    // Both the accepted-call and refused-call handlers are set before the view opens, so the first
    // page's calls already reach them.
    app_global::cefInitializer()->GetClient()->SetJsCallHandler(&js_api::handleJsCall);
    app_global::cefInitializer()->GetClient()->SetJsCallRefusedHandler(&js_api::handleRefusedJsCall);
    view_.reset(openView(url));
    ASSERT_TRUE(view_);
    others_.clear();
}

namespace {

// Closes every window of a page (the popups: no widget of the test holds them) and waits until the engine's
// pages in them are gone. A popup outlives the engine that made it: the next test would see it, and its
// look through the program's pages would wait for it.
bool closePageWindows()
{
    // A QPointer turns null once its page is destroyed, which is how the wait below sees each page
    // gone.
    QList<QPointer<QWebEnginePage>> pages;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* view = qobject_cast<QWebEngineView*>(window);
        if (!view)
            continue;
        pages << view->page();
        view->close();
        view->deleteLater();
    }
    return waitUntil([&pages] {
        // Deferred deletes wait for an event loop of their own otherwise, which a test does not run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return std::all_of(
            pages.begin(), pages.end(), [](const QPointer<QWebEnginePage>& page) { return page.isNull(); });
    });
}

} // namespace

void JsApiTest::stopEngine()
{
    // Draining comes first, so work still queued on the dispatcher finishes while the views it
    // names still exist.
    drainDispatcher();
    others_.clear();
    view_.reset();
    EXPECT_TRUE(closePageWindows()) << "the popups' pages are gone";
    waitUntil([] { return false; }, 200);
    app_global::cefInitializer()->Shutdown();
}

void JsApiTest::restartEngine(const QString& url)
{
    stopEngine();
    startEngine(url);
}

ui::CefWgt* JsApiTest::openView(const QString& url)
{
    // The widget is owned here until its page has loaded; on either wait timing out, the
    // unique_ptr deletes it and the caller gets null.
    auto widget = std::make_unique<ui::CefWgt>(url, app_global::cefInitializer());
    widget->resize(640, 480);
    widget->show();
    ui::CefWgt* raw = widget.get();
    if (!waitUntil([raw] { return raw->browser() != nullptr; }))
        return nullptr;
    const pageshell::BrowserRef browser = raw->browser();
    QWebEnginePage* page = browser->page();
    // Loaded means the page's address equals the requested one exactly, nothing is loading and
    // readyState is complete. A redirect, or an error route to another address, therefore counts
    // as not loaded.
    const bool loaded = waitUntil([page, browser, url] {
        return page->url() == QUrl(url) && !browser->IsLoading()
            && runJs(page, QStringLiteral("document.readyState"), 2000).toString()
            == QLatin1String("complete");
    });
    // release hands ownership to the caller, such as view_ or others_.
    return loaded ? widget.release() : nullptr;
}

QWebEnginePage* JsApiTest::page() const
{
    return browser() ? browser()->page() : nullptr;
}

pageshell::BrowserRef JsApiTest::browser() const
{
    return view_ ? view_->browser() : nullptr;
}

QJsonArray JsApiTest::envelope(const QString& method, const QJsonObject& params, const QString& id)
{
    QJsonObject call { { "kvx", "1.0.0" }, { "method", method }, { "params", params } };
    // The id is left out only for a null QString, as in envelope(m, {}, QString()); an empty but
    // non-null id is still inserted.
    if (!id.isNull())
        call.insert(QStringLiteral("id"), id);
    return QJsonArray { call };
}

void JsApiTest::dispatch(const QJsonArray& arguments, const QString& functionName)
{
    // The JSON is turned into the engine's list value here on the GUI thread, before it is queued.
    const toolbox::JsListRef list = toolbox::jsValueFromJson(arguments).GetList();
    // The queued call runs handle on the handler's thread with frame id 1, the main frame, and the
    // page's top document name, the same arguments a call from the page would bring.
    QMetaObject::invokeMethod(js_api::AnsyJsHandler::instance(), "handle", Qt::QueuedConnection,
        Q_ARG(QString, functionName), Q_ARG(pageshell::BrowserRef, browser()), Q_ARG(int, 1),
        Q_ARG(toolbox::JsListRef, list), Q_ARG(QString, topDocument()));
    drainDispatcher();
}

void JsApiTest::dispatchList(const toolbox::JsListRef& arguments, int frameId)
{
    // The same call as dispatch, but from any frame id, so a frame that is gone can be named.
    QMetaObject::invokeMethod(js_api::AnsyJsHandler::instance(), "handle", Qt::QueuedConnection,
        Q_ARG(QString, QStringLiteral("__kivra__sendToBrowser__")), Q_ARG(pageshell::BrowserRef, browser()),
        Q_ARG(int, frameId), Q_ARG(toolbox::JsListRef, arguments), Q_ARG(QString, topDocument()));
    drainDispatcher();
}

void JsApiTest::drainDispatcher()
{
    QSemaphore done;
    // This lambda is queued after everything invoked before it, so the semaphore is released only
    // once the handler's thread has handled all earlier calls.
    QMetaObject::invokeMethod(
        js_api::AnsyJsHandler::instance(), [&done] { done.release(); }, Qt::QueuedConnection);
    // Polling keeps the GUI thread's event loop running, which the handler's work may post back
    // to, for up to 30 s.
    waitUntil([&done] { return done.available() > 0; }, 30000);
    // Replies run in the page through the GUI thread's event loop.
    waitUntil([] { return false; }, 100);
}

QString JsApiTest::topDocument()
{
    // The bridge object lives in the application world, not the page's main world, so the name is
    // read there.
    return testsupport::runJsInWorld(
        page(), QWebEngineScript::ApplicationWorld, QStringLiteral("window.__kivra_bridge__.document"))
        .toString();
}

QJsonArray JsApiTest::replies()
{
    const QString text = runJs(page(), QStringLiteral("JSON.stringify(window.__replies)")).toString();
    // When __replies is missing, the script yields no text, the parse fails and array() gives an
    // empty array.
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

bool JsApiTest::waitForReplies(int n, int timeoutMs)
{
    return waitUntil([this, n] { return replies().size() >= n; }, timeoutMs);
}

} // namespace jsapi_test
