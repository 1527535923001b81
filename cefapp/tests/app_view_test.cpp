/*
 * End-to-end tests that start the real engine with the test initializer and show a widget on a
 * scheme URL. They check what the page received: files from PackFiles, the injected native
 * function, blank pages for missing or empty files, and reads from a loopback server of another
 * origin. SetUp starts the engine and clears the record of asked paths. TearDown destroys the
 * widget, lets pending work run, and only then shuts the engine down.
 */
#include "cefapp_engine.h"

#include "loopback_http_server.h"

#include <pageshell/cef_wgt.h>
#include <pageshell/pageshell_client.h>
#include <testsupport/page_wait.h>

#include <gtest/gtest.h>

#include <QWebEnginePage>

#include <memory>

using cefapp_test::PackFiles;
using testsupport::runJs;
using testsupport::waitUntil;

namespace {

class CefAppView : public testing::Test
{
protected:
    void SetUp() override
    {
        // The secondary-process step comes before Initialize, the same order main uses.
        engine_.ExecuteSecondaryProcess();
        engine_.Initialize();
        ASSERT_TRUE(engine_.GetClient());
        // Cleared so each test sees only the pack paths its own loads asked for.
        PackFiles::get().clearAsked();
    }

    void TearDown() override
    {
        widget_.reset();
        // The condition is never true, so this only spends its timeout, letting the widget's
        // teardown finish before Shutdown.
        waitUntil([] { return false; }, 200);
        engine_.Shutdown();
    }

    // Shows the URL and waits until its load has ended, whatever its outcome.
    QWebEnginePage* open(const QString& url)
    {
        widget_ = std::make_unique<ui::CefWgt>(url, &engine_);
        widget_->resize(640, 480);
        widget_->show();
        // nullptr when no browser appears within waitUntil's timeout.
        if (!waitUntil([this] { return widget_->browser() != nullptr; }))
            return nullptr;
        const pageshell::BrowserRef browser = widget_->browser();
        QWebEnginePage* page = browser->page();
        // Done needs the page's URL to equal the requested one (fragment included), loading to
        // have stopped and the document to report complete; a failed or blank load ends this way
        // too.
        const bool done = waitUntil([page, browser, url] {
            return page->url() == QUrl(url) && !browser->IsLoading()
                && runJs(page, QStringLiteral("document.readyState"), 2000).toString()
                == QLatin1String("complete");
        });
        return done ? page : nullptr;
    }

    cefapp_test::CefAppInitializer engine_;
    std::unique_ptr<ui::CefWgt> widget_;
};

TEST_F(CefAppView, PagesComeFromThePackAndSeeTheNativeFunction)
{
    // The non-ASCII UTF-8 title checks that bytes reach the page unchanged; app.js is fetched
    // relative to index.html.
    PackFiles::get().set(QStringLiteral("kivra/dist/index.html"),
        "<html><head><title>\xe5\xba\x97</title><script "
        "src=\"app.js\"></script></head><body>ok</body></html>");
    PackFiles::get().set(QStringLiteral("kivra/dist/app.js"), "window.loadedScript = 7;");
    // The #/login fragment stays out of the pack path asked for.
    QWebEnginePage* page = open(QStringLiteral("kivra://dist/index.html#/login"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), QString::fromUtf8("\xe5\xba\x97"));
    EXPECT_EQ(runJs(page, QStringLiteral("window.loadedScript")).toInt(), 7);
    EXPECT_EQ(runJs(page, QStringLiteral("typeof __kivra__sendToBrowser__")).toString(),
        QStringLiteral("function"));
    EXPECT_TRUE(PackFiles::get().asked().contains(QStringLiteral("kivra/dist/index.html")));
    EXPECT_TRUE(PackFiles::get().asked().contains(QStringLiteral("kivra/dist/app.js")));
}

TEST_F(CefAppView, MissingOrEmptyPagesStayBlankWithoutLoadError)
{
    PackFiles::get().set(QStringLiteral("kivra/dist/empty.html"), QByteArray());
    const struct
    {
        QString url;
        QString packPath;
    } cases[] = {
        { QStringLiteral("kivra://dist/"), QStringLiteral("kivra/dist.html") },
        { QStringLiteral("kivra://dist/empty"), QStringLiteral("kivra/dist/empty.html") },
    };
    for (const auto& c : cases) {
        PackFiles::get().clearAsked();
        QWebEnginePage* page = open(c.url);
        ASSERT_NE(page, nullptr) << c.url.toStdString();
        EXPECT_EQ(runJs(page, QStringLiteral("document.body ? document.body.innerHTML : ''")).toString(),
            QString());
        EXPECT_EQ(runJs(page, QStringLiteral("typeof __kivra__sendToBrowser__")).toString(),
            QStringLiteral("function"));
        // Exactly one pack request per load.
        EXPECT_EQ(PackFiles::get().asked(), QStringList { c.packPath });
    }
}

TEST_F(CefAppView, DistAddressAsksForDistHtml)
{
    // The result of open is ignored; only the pack path asked matters here.
    open(QStringLiteral("kivra://dist/"));
    EXPECT_EQ(PackFiles::get().asked(), QStringList { "kivra/dist.html" });
}

// The application's servers answer without CORS headers: the switch lets the page read them.
TEST_F(CefAppView, PagesReadOtherOriginsWithoutCorsHeaders)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    LoopbackHttpServer::Response response;
    response.body = "from-server";
    server.setResponse("/data", response);
    PackFiles::get().set(QStringLiteral("kivra/dist/xhr.html"), "<html><body>xhr</body></html>");
    QWebEnginePage* page = open(QStringLiteral("kivra://dist/xhr.html"));
    ASSERT_NE(page, nullptr);
    // The script returns true at once; the answer arrives later in window.xhrResult, which is
    // polled below until it leaves 'pending'.
    runJs(page,
        QStringLiteral("window.xhrResult = 'pending';"
                       "var r = new XMLHttpRequest(); r.open('GET', '%1');"
                       "r.onload = function() { window.xhrResult = r.status + ':' + r.responseText; };"
                       "r.onerror = function() { window.xhrResult = 'error'; }; r.send(); true")
            .arg(server.url(QStringLiteral("/data"))));
    EXPECT_TRUE(waitUntil([page] {
        return runJs(page, QStringLiteral("window.xhrResult"), 2000).toString() != QLatin1String("pending");
    }));
    // Status and body are joined as "200:from-server"; 'error' would mean the read was blocked.
    EXPECT_EQ(runJs(page, QStringLiteral("window.xhrResult")).toString(), QStringLiteral("200:from-server"));
}

} // namespace
