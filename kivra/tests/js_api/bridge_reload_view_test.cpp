// A page loaded anew in the main program's engine: after its render process went, and after a reload
// with calls in flight, every call gets one outcome, in the document that made it, and a close answers
// the calls that wait in every page of the program.
#include "start_page_frames.h"
#include "support/served_documents.h"

#include "js_api/pending_js_requests.h"

#include <pageshell/html_blob.h>
#include <toolbox/log/logger.h>

#include <testsupport/page_wait.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWidget>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/types.h>

using namespace jsapi_test;
using agentclient_test::LogSection;
using kivra_test::served;
using testsupport::runJs;
using testsupport::waitUntil;

namespace {

const char kGoneLine[] = "the page that made call %1 went before its answer";

// How many times the log says that the call's page went before its answer.
int goneLines(const LogSection& log, const QString& id)
{
    return log.text().count(QString::fromLatin1(kGoneLine).arg(id));
}

// Works for the time in the window's next task: the render process that shows it answers nothing then.
QString stall(const QString& window, int ms)
{
    return QStringLiteral("%1.setTimeout(function () { var end = Date.now() + %2; while (Date.now() < end) {}"
                          " new Image().src = '/stall-over'; }, 0);")
        .arg(window)
        .arg(ms);
}

class BridgeReload : public StartPageFrames
{
protected:
    void SetUp() override
    {
        StartPageFrames::SetUp();
        start_.setResponse("/blank.html", served("text/html", "<!DOCTYPE html><body></body>"));
        agent_.setReply("printOrder", true, { true });
    }

    void TearDown() override
    {
        closePopups();
        StartPageFrames::TearDown();
    }

    // The start page opens a popup, which the same render process shows.
    void openPopup()
    {
        runJs(page(), QStringLiteral("window.__popup = window.open('blank.html'); true"));
        ASSERT_TRUE(waitUntil([this] {
            return runJs(page(),
                QStringLiteral("__popup.document.readyState === 'complete'"
                               " && __popup.location.pathname === '/blank.html'"))
                .toBool();
        }));
        ASSERT_EQ(popupPages().size(), 1);
        ASSERT_EQ(popupPages().first()->renderProcessPid(), page()->renderProcessPid());
    }

    static void closePopups()
    {
        for (QWebEnginePage* popup : popupPages())
            popup->view()->close();
        EXPECT_TRUE(waitUntil([] { return popupPages().isEmpty(); })) << "the popups close";
    }

    // Ends the start page's render process as the system does, and waits until the program has loaded
    // the page anew by itself: a merchant's reload made while that load runs is a case of its own.
    void killRenderProcess()
    {
        auto ended = std::make_shared<bool>(false);
        auto loadedAnew = std::make_shared<bool>(false);
        const QMetaObject::Connection endWatch
            = QObject::connect(page(), &QWebEnginePage::renderProcessTerminated, page(),
                [ended](QWebEnginePage::RenderProcessTerminationStatus, int) { *ended = true; });
        const QMetaObject::Connection loadWatch
            = QObject::connect(page(), &QWebEnginePage::loadFinished, page(), [ended, loadedAnew](bool ok) {
                  if (*ended && ok)
                      *loadedAnew = true;
              });
        ASSERT_EQ(::kill(static_cast<pid_t>(page()->renderProcessPid()), SIGKILL), 0);
        EXPECT_TRUE(waitUntil([ended] { return *ended; })) << "the engine tells that the process went";
        EXPECT_TRUE(waitUntil([loadedAnew] { return *loadedAnew; })) << "the program loads the page anew";
        QObject::disconnect(endWatch);
        QObject::disconnect(loadWatch);
    }

    // Reloads the start page as the merchant's reload does and waits until its new document can call.
    void reloadStartPage()
    {
        runJs(page(), QStringLiteral("window.__before = true"), 2000);
        page()->triggerAction(QWebEnginePage::Reload);
        ASSERT_TRUE(waitUntil([this] {
            return !browser()->IsLoading()
                && runJs(page(),
                       QStringLiteral("typeof window.__before + document.readyState"
                                      " + typeof __kivra__sendToBrowser__"),
                       2000)
                       .toString()
                == "undefinedcompletefunction";
        }));
    }

    // The start page calls; its replies settle.
    void callAndSettle(const QString& script)
    {
        runJs(page(), script + QStringLiteral("; true"));
        drainDispatcher();
    }
};

} // namespace

// The render process of the start page and of its popup goes: with no call waiting, or while the start
// page or the popup works 7 s (the look before the start page's call waits for the popup meanwhile), 1.5 s
// after the call. Reloaded, the start page's next call is answered once, in its new document; the call
// that waited gets nothing there, and the log says once that its page went.
TEST_F(BridgeReload, AfterItsRenderProcessWentAPageLoadedAnewIsAnsweredOnce)
{
    const struct
    {
        const char* name;
        const char* waiting; // runs in the start page before the kill; "" for no call waiting
    } cases[] = {
        { "no-call-waiting", "" },
        { "start-page-stalled", "window" },
        { "popup-stalled", "__popup" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogSection log;
        ASSERT_NO_FATAL_FAILURE(openPopup());
        const bool waiting = *c.waiting != '\0';
        if (waiting) {
            runJs(page(),
                QStringLiteral("callNative('waiting'); %1 true").arg(stall(QLatin1String(c.waiting), 7000)));
            waitUntil([] { return false; }, 1500);
        }
        ASSERT_NO_FATAL_FAILURE(killRenderProcess());
        ASSERT_NO_FATAL_FAILURE(reloadStartPage());
        const QString after = QStringLiteral("after-%1").arg(QLatin1String(c.name));
        runJs(page(), QStringLiteral("callNative(%1); true").arg(jsString(after)));
        EXPECT_TRUE(waitUntil([&] { return answered().contains(after); }))
            << answered().join(' ').toStdString();
        drainDispatcher();
        EXPECT_EQ(answeredNotRefused(), QStringList { after });
        if (waiting) {
            EXPECT_EQ(goneLines(log, QStringLiteral("waiting")), 1) << log.text().toStdString();
        }
        closePopups();
    }
}

// A page with a popup open (its calls wait for the look through the popup) asks for a print and the
// version and reloads at once; its next document asks again under the same ids. Each id is answered once
// there, with that document's own answer: the old print's outcome (false here) and the old version go
// nowhere, the log says so once for the print, and the old print still reached the agent.
TEST_F(BridgeReload, RepliesOfADocumentThatWentReachNoLaterDocument)
{
    const QString calls = QStringLiteral(
        "[['V06-PRINT', 'pc.print.printOrder'], ['V06-VER', 'pc.config.getClientVersion']].forEach("
        "function (c) { __kivra__sendToBrowser__({ kvx: '1.0.0', id: c[0], method: c[1],"
        " params: { restaurant: '{\"name\":\"r\"}', order: '{\"id\":1}' } }); })");
    LogSection log;
    ASSERT_NO_FATAL_FAILURE(openPopup());
    runJs(page(), calls + QStringLiteral("; location.reload(); true"));
    ASSERT_TRUE(waitUntil([this] {
        return !browser()->IsLoading()
            && runJs(page(), QStringLiteral("document.readyState + typeof __kivra__sendToBrowser__"), 2000)
                   .toString()
            == "completefunction";
    }));
    ASSERT_TRUE(waitUntil([this] { return agent_.requests(QStringLiteral("printOrder")).size() == 1; }))
        << "the old document's print";
    callAndSettle(calls);
    ASSERT_TRUE(waitUntil([this] { return agent_.requests(QStringLiteral("printOrder")).size() == 2; }));
    const auto prints = agent_.requests(QStringLiteral("printOrder"));
    js_api::completePendingJsRequest(prints.at(0).parameters.at(0).toString(), false);
    js_api::completePendingJsRequest(prints.at(1).parameters.at(0).toString(), true);
    EXPECT_TRUE(waitUntil([this] { return answered().size() >= 2; }));
    drainDispatcher();
    QStringList ids = answered();
    ids.sort();
    EXPECT_EQ(ids, (QStringList { QStringLiteral("V06-PRINT"), QStringLiteral("V06-VER") }));
    for (const QJsonValue& reply : replies()) {
        if (reply.toObject().value("id") == QLatin1String("V06-PRINT")) {
            EXPECT_EQ(reply.toObject().value("result"), QJsonValue(true)) << "the new document's own print";
        }
    }
    EXPECT_EQ(goneLines(log, QStringLiteral("V06-PRINT")), 1) << log.text().toStdString();
    EXPECT_EQ(js_api::pendingJsRequestCount(), 0);
}

// The start page's call waits for the look through its popup, as their render process works 60 s (long
// enough for the other view's close to come first on a machine loaded three times over);
// meanwhile a document in another view of the program, which another render process shows, closes the
// bridge. The waiting call is refused at once, before the stall ends; the start page hears that refusal
// once, and its functions answer false as soon as it runs again.
TEST_F(BridgeReload, ACloseRefusesTheCallsThatWaitInEveryPage)
{
    ASSERT_NO_FATAL_FAILURE(openPopup());
    others_.emplace_back(openView(start_.url(QStringLiteral("/blank.html"))));
    ASSERT_TRUE(others_.back());
    QWebEnginePage* other = others_.back()->browser()->page();
    ASSERT_NE(other->renderProcessPid(), page()->renderProcessPid());
    // Whether the start page had run again when the program refused its call.
    auto refusedWhileStalled = std::make_shared<std::optional<bool>>();
    const QMetaObject::Connection watch
        = QObject::connect(toolbox::log::Logger::get(), qOverload<const QString&>(&toolbox::log::Logger::log),
            [this, refusedWhileStalled](const QString& entry) {
                if (entry.contains(QLatin1String("refused js request: kvx[1.0.0], id[held]"))
                    && !*refusedWhileStalled)
                    *refusedWhileStalled = requestsFor(start_, "/stall-over") == 0;
            });
    runJs(page(), QStringLiteral("callNative('held'); %1 true").arg(stall(QStringLiteral("window"), 60000)));
    waitUntil([] { return false; }, 1500);
    // A document of opaque origin that the engine parsed before the bridge ran in it.
    const QString address = runJs(other,
        QStringLiteral("URL.createObjectURL(new Blob([%1], { type: 'image/svg+xml' }))")
            .arg(jsString(QString::fromUtf8(kivra_test::svgCalling("window.ran = true;")))))
                                .toString();
    runJs(other,
        QStringLiteral("var f = document.createElement('iframe'); f.sandbox = 'allow-scripts'; f.src = %1;"
                       " document.body.appendChild(f); true")
            .arg(jsString(address + QLatin1Char('#') + pageshell::htmlBlobFragment(address))));
    EXPECT_TRUE(waitUntil([refusedWhileStalled] { return refusedWhileStalled->has_value(); }));
    QObject::disconnect(watch);
    EXPECT_EQ(*refusedWhileStalled, std::optional<bool>(true)) << "refused before the start page ran again";
    EXPECT_TRUE(waitUntil([this] { return requestsFor(start_, "/stall-over") == 1; }));
    EXPECT_TRUE(waitUntil([this] {
        return runJs(page(),
                   QStringLiteral("String(__kivra__sendToBrowser__({ kvx: '1.0.0', id: 'closed',"
                                  " method: 'pc.print.getPrinters', params: {} }))"))
                   .toString()
            == QLatin1String("false");
    })) << "the start page's functions answer false";
    EXPECT_TRUE(waitUntil([this] { return answered().contains(QStringLiteral("held")); }));
    drainDispatcher();
    EXPECT_EQ(answered().count(QStringLiteral("held")), 1);
    EXPECT_EQ(answeredNotRefused(), QStringList());
}
