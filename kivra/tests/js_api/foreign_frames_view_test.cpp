// The main program's engine runs without same-origin checks, so what a page of the start address may
// hold decides who reaches the desktop: these tests load start pages from loopback servers and try what
// a foreign page would.
#include "start_page_frames.h"

#include "app_global/app_global.h"
#include "cefclient/trusted_origins.h"

#include "loopback_http_server.h"

#include <pageshell/origin.h>
#include <testsupport/fake_opener.h>
#include <testsupport/page_wait.h>

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace jsapi_test;
using agentclient_test::LogSection;
using testsupport::runJs;
using testsupport::waitUntil;

// A start page tries five ways of loading a page of another origin. Two are iframes to another
// port and to the start port under the name localhost. The others are a redirect from the start
// server, a frame nested inside a srcdoc frame, and an object element.
TEST_F(StartPageFrames, FramesOfAnotherOriginNeverLoadAtAnyDepth)
{
    LogSection log;
    const QString otherPort = foreign_.url(QStringLiteral("/attack.html"));
    const QString otherHost = QStringLiteral("http://localhost:%1/attack.html").arg(startPort());
    const QString nested = otherPort + QStringLiteral("?nested");
    const QString object = otherPort + QStringLiteral("?object");
    runJs(page(),
        QStringLiteral(
            "function frame(src) { var f = document.createElement('iframe'); f.src = src;"
            " document.body.appendChild(f); }"
            "frame(%1); frame(%2); frame(%3);"
            "var n = document.createElement('iframe'); n.srcdoc = '<iframe src=' + %4 + '></iframe>';"
            " document.body.appendChild(n);"
            "var o = document.createElement('object'); o.type = 'text/html'; o.data = %5;"
            " document.body.appendChild(o); true")
            .arg(jsString(otherPort), jsString(otherHost), jsString(start_.url(QStringLiteral("/redirect"))),
                jsString(nested), jsString(object)));

    // The frames ask, and are refused, while the trusted server answers the one address it serves.
    ASSERT_TRUE(waitUntil([this] { return requestsFor(start_, "/redirect") == 1; }));
    // A fixed three-second wait that never ends early, so late frame loads have time to show up
    // before the log is read.
    waitUntil([] { return false; }, 3000);
    // Flushes queued calls so any reply or log line from a frame is present before the checks.
    drainDispatcher();
    // One line per refused frame, naming its address; the redirect's is where it led.
    const QString text = log.text();
    EXPECT_EQ(text.count(QStringLiteral("refused a frame of another origin [%1]").arg(otherPort)), 2)
        << "the second port and the redirect's target";
    EXPECT_EQ(text.count(QStringLiteral("refused a frame of another origin [%1]").arg(otherHost)), 1);
    EXPECT_EQ(text.count(QStringLiteral("refused a frame of another origin [%1]").arg(nested)), 1);

    // The foreign content never ran: it was never even fetched.
    EXPECT_TRUE(foreign_.requests().empty()) << foreign_.requests().front().path.toStdString();
    // otherHost uses the start server's port, so a fetch would have reached start_; zero requests
    // means it was refused before loading.
    EXPECT_EQ(requestsFor(start_, "/attack.html"), 0) << "asked under the name localhost";
    EXPECT_TRUE(agent_.requests(QStringLiteral("getPrinterList")).empty());
    EXPECT_TRUE(replies().isEmpty());
    // __owned is still undefined in the start page, and no "foreign-ran" message arrived, so no
    // script from another origin touched it.
    EXPECT_EQ(runJs(page(), QStringLiteral("String(window.__owned)")).toString().toStdString(), "undefined");
    EXPECT_FALSE(messages().contains(QStringLiteral("foreign-ran")));
}

namespace {

// The start address's server redirects its first load to another origin of its own (as a login page or
// the move from http to https does).
class StartAddressRedirects : public StartPageFrames
{
protected:
    // /first redirects to the start port under the name localhost, which counts as another origin.
    // /landing serves the start page there, and /again later redirects to the foreign server.
    void SetUp() override
    {
        StartPageFrames::SetUp();
        landing_ = QStringLiteral("http://localhost:%1/landing").arg(startPort());
        start_.setResponse("/first", redirectTo(landing_));
        start_.setResponse("/landing", webPage(QStringLiteral("start.html")));
        start_.setResponse("/again", redirectTo(foreign_.url(QStringLiteral("/elsewhere"))));
    }

    QString landing_;
};

} // namespace

// The redirect of the start address's first load is followed inside the window, and nothing goes
// to the desktop opener. Its landing origin becomes trusted: its native call is answered and its
// own frame loads.
TEST_F(StartAddressRedirects, TheFirstLoadStaysInTheWindowAndItsLandingIsTrusted)
{
    testsupport::FakeOpener desktop;
    ASSERT_TRUE(desktop.isValid());
    const QString start = start_.url(QStringLiteral("/first"));
    app_global::setStartURL(start);
    view_->loadUrl(start);
    ASSERT_TRUE(waitUntil([this] {
        return page()->url() == QUrl(landing_)
            && runJs(page(), QStringLiteral("document.readyState"), 2000).toString() == "complete";
    })) << page()->url().toString().toStdString();
    EXPECT_TRUE(desktop.opened().isEmpty());

    // The landing page calls, and loads frames of its own origin.
    runJs(page(), QStringLiteral("callNative('landed'); true"));
    ASSERT_TRUE(waitForReplies(1));
    EXPECT_EQ(replies().at(0).toObject().value("id").toString(), QStringLiteral("landed"));
    runJs(page(),
        QStringLiteral("var f = document.createElement('iframe'); f.src = 'own_frame.html';"
                       " document.body.appendChild(f); true"));
    EXPECT_TRUE(waitUntil([this] { return messages().contains(QStringLiteral("own-ok")); }));

    // Later redirects and navigations to other origins go to the system browser; the page stays.
    runJs(page(),
        QStringLiteral("location.href = %1; true").arg(jsString(start_.url(QStringLiteral("/again")))));
    // Navigations after the first load are handed to the system browser. For a redirect, that is
    // the target it pointed to, not the address the page asked for.
    desktop.waitForOpened(1);
    runJs(page(),
        QStringLiteral("location.href = %1; true").arg(jsString(foreign_.url(QStringLiteral("/other")))));
    EXPECT_EQ(desktop.waitForOpened(2),
        (QStringList { foreign_.url(QStringLiteral("/elsewhere")), foreign_.url(QStringLiteral("/other")) }));
    waitUntil([] { return false; }, 500);
    // After a fixed 500 ms wait the page is still the landing page, and the foreign server was
    // never fetched.
    EXPECT_EQ(page()->url(), QUrl(landing_));
    EXPECT_TRUE(foreign_.requests().empty());
}

namespace {

// The start addresses are names that only the proxy serves.
using SpeltStartAddresses = ThroughLoopbackProxy<JsApiTest>;

} // namespace

// Each stored start address is spelt differently from the URL the engine requests: a default port,
// mixed case, or a non-ASCII host. Each spelling must still make its own page trusted, so the
// page's native call is answered.
TEST_F(SpeltStartAddresses, APageOfTheStartAddressIsAnsweredHoweverItsAddressIsWritten)
{
    ASSERT_TRUE(proxy_.isListening());
    agent_.setReply("getPrinterList", true, {});
    const struct
    {
        const char* stored;
        const char* requested; // as the engine asks the proxy for it
    } cases[] = {
        { "http://shop.test:80/start", "http://shop.test/start" },
        { "HTTP://SHOP.Test/Upper", "http://shop.test/Upper" },
        { "http://商店.cn/start", "http://xn--czrs0t.cn/start" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        proxy_.setResponse(c.requested, webPage(QStringLiteral("start.html")));
        const QString stored = QString::fromUtf8(c.stored);
        app_global::setStartURL(stored);
        view_->loadUrl(stored);
        if (!waitUntil([this, &c] {
                return page()->url() == QUrl(QString::fromLatin1(c.requested))
                    && runJs(page(), QStringLiteral("document.readyState"), 2000).toString() == "complete";
            })) {
            // A page that never loads is reported and skipped, so the remaining spellings are
            // still tried.
            ADD_FAILURE() << "the page stays at " << page()->url().toString().toStdString();
            continue;
        }
        runJs(page(), QStringLiteral("callNative('spelt'); true"));
        EXPECT_TRUE(waitForReplies(1));
    }
}

TEST(TrustedOrigins, StartAddressesAnswerTheOriginsOfTheirOwnPages)
{
    cefclient::TrustedOrigins& trusted = cefclient::TrustedOrigins::get();
    const struct
    {
        const char* start;
        const char* pageOrigin; // as the engine reports it for the page's calls
        bool trusted;
    } cases[] = {
        { "https://shop.example:443/?_dc=1", "https://shop.example", true },
        { "HTTPS://Shop.Example/", "https://shop.example", true },
        { "http://商店.cn/", "http://xn--czrs0t.cn", true },
        { "http://127.0.0.1:18081/", "http://127.0.0.1:18081", true },
        { "http://127.0.0.1:18081/", "http://localhost:18081", false },
        { "http://127.0.0.1:18081/", "http://127.0.0.1:18082", false },
        { "https://shop.example/", "http://shop.example", false },
        { "", "null", false },
        { "", "kivra://dist", true },
        { "https://shop.example/", "kivra://elsewhere", false },
    };
    for (const auto& c : cases) {
        app_global::setStartURL(QString::fromUtf8(c.start));
        EXPECT_EQ(trusted.contains(pageshell::Origin::fromText(QString::fromUtf8(c.pageOrigin))), c.trusted)
            << c.start << " / " << c.pageOrigin;
    }
    // TrustedOrigins is a process-wide instance, so the start address is cleared for later tests.
    app_global::setStartURL(QString());
}

// The first load of a page must begin at the start origin, and only that page's redirects are
// followed: id 2's redirect is refused. After loadFinished, only the final landing is trusted, not
// the address passed through, and no further redirect is followed.
TEST(TrustedOrigins, OnlyTheStartAddressesFirstLoadFollowsRedirects)
{
    cefclient::TrustedOrigins& trusted = cefclient::TrustedOrigins::get();
    const QUrl login(QStringLiteral("https://login.example/form"));
    const QUrl again(QStringLiteral("https://other.example/"));
    app_global::setStartURL(QStringLiteral("http://shop.example/?_dc=1"));
    EXPECT_FALSE(trusted.followFirstLoad(1, login, false)) << "not the start origin";
    EXPECT_TRUE(trusted.followFirstLoad(1, QUrl(QStringLiteral("http://shop.example/?_dc=1")), false));
    EXPECT_FALSE(trusted.followFirstLoad(2, login, true)) << "another page's redirect";
    EXPECT_TRUE(trusted.followFirstLoad(1, QUrl(QStringLiteral("https://shop.example/")), true));
    EXPECT_TRUE(trusted.followFirstLoad(1, login, true));
    trusted.loadFinished(1);
    EXPECT_TRUE(trusted.contains(login)) << "where the first load landed";
    EXPECT_FALSE(trusted.contains(QUrl(QStringLiteral("https://shop.example/")))) << "passed through only";
    EXPECT_FALSE(trusted.followFirstLoad(1, again, true)) << "the first load is over";
    EXPECT_FALSE(trusted.contains(again));

    // A new start address starts a new run.
    app_global::setStartURL(QStringLiteral("http://shop.example/?_dc=2"));
    EXPECT_FALSE(trusted.contains(login));
    app_global::setStartURL(QString());
}

namespace {

// Counts visible top-level web views, since each popup the page opens shows in its own window.
class Popups : public JsApiTest
{
protected:
    // Top-level windows that show a page of their own: the popups.
    static int popupWindows()
    {
        // Hidden views are not counted, so a popup that is closed counts as gone even if its
        // widget still exists.
        int n = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            n += qobject_cast<QWebEngineView*>(window) && window->isVisible() ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(Popups, ARefusedPopupClosesItsWindow)
{
    testsupport::FakeOpener desktop;
    ASSERT_TRUE(desktop.isValid());
    // A popup the page may open stays until the page closes it.
    runJs(page(), QStringLiteral("window.__popup = window.open('kivra://dist/frame.html'); true"));
    ASSERT_TRUE(waitUntil([] { return popupWindows() == 1; }));
    runJs(page(), QStringLiteral("window.__popup.close(); true"));
    ASSERT_TRUE(waitUntil([] { return popupWindows() == 0; }));

    // window.open still returns a window for each refused address, but that window closes. Only
    // the http address is handed to the desktop opener; the file and unknown-scheme addresses are
    // opened nowhere.
    for (const char* address : { "file:///etc/passwd", "foo-unknown:bar", "http://127.0.0.1:1/elsewhere" }) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(runJs(
            page(), QStringLiteral("window.open(%1) !== null").arg(jsString(QString::fromLatin1(address))))
                        .toBool())
            << "the page got a window";
        // A fixed two-second wait lets the refusal and the close take place before the window
        // count is checked.
        waitUntil([] { return false; }, 2000);
        EXPECT_TRUE(waitUntil([] { return popupWindows() == 0; }, 5000)) << popupWindows() << " left open";
    }
    EXPECT_EQ(desktop.waitForOpened(1), QStringList { QStringLiteral("http://127.0.0.1:1/elsewhere") });
}
