#pragma once

#include "ipc_interface/agent_client_fixture.h"

#include "loopback_http_server.h"

#include <testsupport/fake_agent.h>

#include <pageshell/browser.h>
#include <pageshell/cef_wgt.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QObject>
#include <QString>
#include <QUrl>

#include <toolbox/js/js_list_value.h>

#include <memory>

class QWebEnginePage;

namespace jsapi_test {

constexpr int kProfileId = 3;

// The main program's engine on a fake agent that serves the pages of tests/data and records every
// request; one page of kivra://dist/index.html shown, whose __kivra__sendToJavascript__ keeps every
// reply in window.__replies.
class JsApiTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs after the agent started and before the engine starts: the place to script the agent's
    // answers that the engine's start-up reads.
    virtual void beforeEngine() { }

    // Dispatches one call of the page (the arguments as JSON; arrays become lists) through
    // AnsyJsHandler::handle from the main frame, and waits for the replies to settle.
    void dispatch(const QJsonArray& arguments,
        const QString& functionName = QStringLiteral("__kivra__sendToBrowser__"));
    void dispatchList(const toolbox::JsListRef& arguments, int frameId = 1);
    // One envelope's arguments.
    static QJsonArray envelope(
        const QString& method, const QJsonObject& params = {}, const QString& id = QStringLiteral("7"));
    // The name of the page's top document, which the bridge gives its calls.
    QString topDocument();
    // The replies the page has received so far.
    QJsonArray replies();
    // Waits until the page has at least n replies.
    bool waitForReplies(int n, int timeoutMs = 15000);
    // Waits until the dispatcher thread has handled everything queued so far.
    void drainDispatcher();

    // Stops the engine as the program's end does and starts it again, as the next run would, with one
    // page of the address shown.
    void restartEngine(const QString& url);

    QWebEnginePage* page() const;
    pageshell::BrowserRef browser() const;
    // Opens another view; null when it did not load.
    ui::CefWgt* openView(const QString& url);

    testsupport::FakeAgent agent_;
    std::unique_ptr<ui::CefWgt> view_;
    std::vector<std::unique_ptr<ui::CefWgt>> others_;

private:
    void startEngine(const QString& url);
    void stopEngine();
};

// The fixture with the engine behind a loopback HTTP proxy. The engine takes Qt's application proxy when
// it starts; Chromium sends loopback addresses past any proxy, so the pages ask for names that only the
// proxy serves.
template <typename Fixture> class ThroughLoopbackProxy : public Fixture
{
protected:
    void beforeEngine() override
    {
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(
            QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), QUrl(proxy_.url(QString())).port()));
    }
    void TearDown() override
    {
        Fixture::TearDown();
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    LoopbackHttpServer proxy_;
};

} // namespace jsapi_test
