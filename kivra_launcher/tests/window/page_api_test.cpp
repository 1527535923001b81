#include "window_test_env.h"

#include "cef/cef_initializer.h"
#include "cef/js_api/js_call_handler.h"
#include "ui/main_window.h"

#include <pageshell/cef_wgt.h>
#include <toolbox/utility_structs/profile_info.h>

#include <support/window_events.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace window_test {
namespace {

using ui::MainWindow;

// The page's answer to a script, or an invalid value when it did not come in time.
QVariant evaluate(ui::CefWgt* view, const QString& script)
{
    const pageshell::BrowserRef browser = view->browser();
    if (!browser || !browser->page())
        return QVariant();
    bool done = false;
    QVariant result;
    browser->page()->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    waitUntil([&] { return done; }, 5000);
    return result;
}

QStringList received(ui::CefWgt* view)
{
    return evaluate(view, QStringLiteral("window.received ? window.received.join('\\n') : '-'"))
        .toString()
        .split('\n', Qt::SkipEmptyParts);
}

ui::CefWgt* loadedView(MainWindow& window)
{
    auto* view = window.findChild<ui::CefWgt*>();
    if (!view)
        return nullptr;
    const bool ready = waitUntil(
        [view] { return evaluate(view, QStringLiteral("typeof window.received")).toString() == "object"; },
        20000);
    return ready ? view : nullptr;
}

const char kGetProfiles[]
    = "__kivra__sendToBrowser__({kvx: 'k', id: '7', method: 'pc.profile.getProfiles', params: {}})";

TEST(PageApiTest, ALauncherPageCallsTheApiAndGetsItsReply)
{
    toolbox::utility_structs::ProfileInfo profile;
    profile.id = 5;
    agent->setReply(QStringLiteral("getProfileList"), true, QJsonArray { profile.toJson() });
    MainWindow window(2, QRect(100, 100, 426, 497));
    ui::CefWgt* view = loadedView(window);
    ASSERT_NE(view, nullptr);
    evaluate(view, QString::fromLatin1(kGetProfiles));
    ASSERT_TRUE(waitUntil([view] { return !received(view).isEmpty(); }, 10000));
    const QJsonObject reply = QJsonDocument::fromJson(received(view).first().toUtf8()).object();
    EXPECT_EQ(reply.value("id").toString(), QStringLiteral("7"));
    const QJsonArray profiles = reply.value("result").toArray();
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0].toObject().value("id").toInt(), 5);
    EXPECT_FALSE(profiles[0].toObject().value("isCurrent").toBool(true));
    window.close();
}

TEST(PageApiTest, APageOfAnotherOriginGetsNoReply)
{
    MainWindow window(2, QRect(100, 100, 426, 497));
    ui::CefWgt* view = loadedView(window);
    ASSERT_NE(view, nullptr);
    // The same page under another host: another origin.
    view->browser()->GetMainFrame()->LoadURL(QStringLiteral("kivra://elsewhere/index.html"));
    ASSERT_TRUE(waitUntil(
        [view] {
            return view->browser()->GetURL().startsWith(QStringLiteral("kivra://elsewhere"))
                && evaluate(view, QStringLiteral("typeof window.received")).toString() == "object";
        },
        20000));
    agent->clearRequests();
    evaluate(view, QString::fromLatin1(kGetProfiles));
    runEvents(1500);
    EXPECT_TRUE(received(view).isEmpty());
    EXPECT_TRUE(agent->requests(QStringLiteral("getProfileList")).empty());
    window.close();
}

// The page asks for the profiles and loads anew while the agent holds its answer; once the next document
// stands the answer comes, and that document asks again under the same id. It hears its own answer once,
// and nothing of the call the document before it made.
TEST(PageApiTest, AReplyReachesOnlyTheDocumentThatMadeTheCall)
{
    auto answers = std::make_shared<std::atomic<int>>(0);
    auto release = std::make_shared<std::atomic<bool>>(false);
    agent->setResponder(
        QStringLiteral("getProfileList"), [answers, release](const testsupport::FakeAgent::Request& request) {
            const int answer = ++*answers;
            // Within the launcher's 10 s for the call.
            for (int waited = 0; answer == 1 && !*release && waited < 8000; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            toolbox::utility_structs::ProfileInfo profile;
            profile.id = answer;
            return testsupport::FakeAgent::replyText(request.id, true, QJsonArray { profile.toJson() });
        });
    agent->clearRequests();
    MainWindow window(2, QRect(100, 100, 426, 497));
    ui::CefWgt* view = loadedView(window);
    ASSERT_NE(view, nullptr);
    evaluate(view, QString::fromLatin1(kGetProfiles) + QStringLiteral("; window.before = true"));
    ASSERT_TRUE(waitUntil([] { return !agent->requests(QStringLiteral("getProfileList")).empty(); }, 10000));
    view->browser()->Reload();
    const bool loadedAnew = waitUntil(
        [view] {
            return evaluate(view, QStringLiteral("typeof window.before + typeof window.received")).toString()
                == "undefinedobject";
        },
        20000);
    *release = true;
    ASSERT_TRUE(loadedAnew);

    evaluate(view, QString::fromLatin1(kGetProfiles));
    ASSERT_TRUE(waitUntil([view] { return !received(view).isEmpty(); }, 10000));
    // The calls are taken one at a time: the first one's outcome was settled before the second's reply.
    runEvents(500);
    const QStringList replies = received(view);
    ASSERT_EQ(replies.size(), 1) << replies.join('\n').toStdString();
    const QJsonObject reply = QJsonDocument::fromJson(replies.first().toUtf8()).object();
    EXPECT_EQ(reply.value("id").toString(), QStringLiteral("7"));
    EXPECT_EQ(reply.value("result").toArray().at(0).toObject().value("id").toInt(), 2);
    EXPECT_EQ(answers->load(), 2);
    agent->setReply(QStringLiteral("getProfileList"), true, QJsonArray {});
    window.close();
}

// A launcher page that shows a frame: the frame's document calls the API as soon as it loads.
class FramedPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every page is the fixture page, but a "caller" page (HTML, or an SVG document) asks for the
        // profiles at once.
        agent->setResponder(
            QStringLiteral("getBinaryResource"), [](const testsupport::FakeAgent::Request& request) {
                const QString id = QJsonDocument::fromJson(QByteArray::fromStdString(request.text))
                                       .object()
                                       .value(QStringLiteral("id"))
                                       .toString();
                const QString path = request.parameters.at(0).toString();
                // Either caller tells the launcher page that it ran; the SVG, which the engine may parse
                // before the page bridge runs, waits a while for functions to call, and tells the page
                // when it found them.
                const QByteArray page = path.contains(QLatin1String("caller.svg"))
                    ? QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><script>"
                                 "parent.postMessage('svg-ran', '*'); (function call(tries) { try {")
                        + kGetProfiles
                        + "; parent.postMessage('svg-called', '*'); return; } catch (e) {}"
                          " if (tries < 200) setTimeout(function () { call(tries + 1); }, 10); })(0);"
                          "</script></svg>"
                    : path.contains(QLatin1String("caller"))
                    ? QByteArray("<!doctype html><html><body><script>parent.postMessage('html-ran', '*');")
                        + kGetProfiles + ";</script></body></html>"
                    : QByteArray(
                        "<!doctype html><html><head><script>window.received = []; window.messages = [];"
                        "window.addEventListener('message', function (e) {"
                        " if (typeof e.data === 'string') window.messages.push(e.data); });"
                        "window.__kivra__sendToJavascript__ = function (r) {"
                        " window.received.push(JSON.stringify(r)); };</script></head><body></body></html>");
                return testsupport::FakeAgent::replyText(
                    id, true, QJsonArray { QString::fromLatin1(page.toBase64()) });
            });
        agent->setReply(QStringLiteral("getProfileList"), true, {});
    }
    void TearDown() override { serveFixturePage(*agent); }

    // Shows the address in a frame of a launcher page, sandboxed as given (no attribute when null); the
    // number of profile lists the agent was asked for meanwhile. The texts the frame posted to the page
    // go to messages when asked.
    static int profileListsAskedFromFrame(
        const QString& address, const char* sandbox = nullptr, QStringList* messages = nullptr)
    {
        MainWindow window(2, QRect(100, 100, 426, 497));
        ui::CefWgt* view = loadedView(window);
        if (!view)
            return -1;
        agent->clearRequests();
        evaluate(view,
            QStringLiteral("var f = document.createElement('iframe'); f.src = '%1'; %2"
                           " document.body.appendChild(f); true")
                .arg(address,
                    sandbox ? QStringLiteral("f.sandbox = '%1';").arg(QLatin1String(sandbox)) : QString()));
        waitUntil([] { return !agent->requests(QStringLiteral("getProfileList")).empty(); }, 8000);
        runEvents(500);
        const int asked = static_cast<int>(agent->requests(QStringLiteral("getProfileList")).size());
        if (messages)
            *messages = evaluate(view, QStringLiteral("window.messages.join('\\n')"))
                            .toString()
                            .split('\n', Qt::SkipEmptyParts);
        window.close();
        return asked;
    }
};

TEST_F(FramedPageTest, AFrameOfAnotherOriginGetsNoReplyThroughTheLauncherPage)
{
    EXPECT_EQ(profileListsAskedFromFrame(QStringLiteral("kivra://dist/caller.html")), 1)
        << "a frame of the launcher's own origin calls as its pages do";
    EXPECT_EQ(profileListsAskedFromFrame(QStringLiteral("kivra://elsewhere/caller.html")), 0);
}

TEST_F(FramedPageTest, AFrameOfOpaqueOriginGetsNoReplyThroughTheLauncherPage)
{
    EXPECT_EQ(profileListsAskedFromFrame(QStringLiteral("kivra://dist/caller.html"), "allow-scripts"), 0);
    // The line guards what a document of opaque origin gets from the page bridge: nothing to call. The
    // bridge stops it before it runs or, where the engine parsed it first, gives it no functions (and
    // would refuse its calls: the bridge names no such document, and the launcher takes no call of
    // origin null). It fails where the bridge gives it functions, on the loads where the engine parsed
    // the SVG before the bridge ran (not every load: where the bridge's stop holds, nothing runs).
    QStringList messages;
    EXPECT_EQ(
        profileListsAskedFromFrame(QStringLiteral("kivra://dist/caller.svg"), "allow-scripts", &messages), 0);
    EXPECT_FALSE(messages.contains(QStringLiteral("svg-called"))) << messages.join(' ').toStdString();
    EXPECT_EQ(profileListsAskedFromFrame(
                  QStringLiteral("kivra://dist/caller.html"), "allow-scripts allow-same-origin", &messages),
        1)
        << "a sandboxed frame that keeps the launcher's origin calls as its pages do";
    EXPECT_EQ(messages, QStringList { QStringLiteral("html-ran") })
        << "the page hears what its frames tell it";
}

// Top-level windows that show a page of their own: the popups.
int popupWindows()
{
    int n = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        n += qobject_cast<QWebEngineView*>(window) && window->isVisible() ? 1 : 0;
    return n;
}

TEST(PageApiTest, ARefusedPopupClosesItsWindow)
{
    MainWindow window(2, QRect(100, 100, 426, 497));
    ui::CefWgt* view = loadedView(window);
    ASSERT_NE(view, nullptr);
    // A popup the page may open stays until the page closes it.
    evaluate(view, QStringLiteral("window.__popup = window.open('kivra://dist/other.html'); true"));
    ASSERT_TRUE(waitUntil([] { return popupWindows() == 1; }, 10000));
    evaluate(view, QStringLiteral("window.__popup.close(); true"));
    ASSERT_TRUE(waitUntil([] { return popupWindows() == 0; }, 10000));
    // The engine itself gives the page no window for a local file; one for an unknown scheme would stay.
    for (const char* address : { "file:///etc/passwd", "foo-unknown:bar" }) {
        SCOPED_TRACE(address);
        evaluate(view, QStringLiteral("window.open('%1'); true").arg(QLatin1String(address)));
        runEvents(2000);
        EXPECT_TRUE(waitUntil([] { return popupWindows() == 0; }, 5000)) << popupWindows() << " left open";
    }
    window.close();
}

TEST(PageApiTest, PushedJsonReachesEveryOpenPageAndScriptNone)
{
    MainWindow main(2, QRect(100, 100, 426, 497));
    // A closed add-profile window leaves its entry behind; the pages after it still get the push.
    auto closed = std::make_unique<MainWindow>(3, QRect(150, 150, 312, 455));
    ASSERT_NE(loadedView(*closed), nullptr);
    closed->close();
    closed.reset();
    MainWindow added(3, QRect(150, 150, 312, 455));
    ui::CefWgt* mainView = loadedView(main);
    ui::CefWgt* addedView = loadedView(added);
    ASSERT_NE(mainView, nullptr);
    ASSERT_NE(addedView, nullptr);

    kivra_launcher::js_api::sendToAllBrowsers(std::string("alert(1)"));
    kivra_launcher::js_api::sendToAllBrowsers(std::string(R"({"topic": "refresh", "n": [1, 2]})"));
    ASSERT_TRUE(
        waitUntil([&] { return !received(mainView).isEmpty() && !received(addedView).isEmpty(); }, 10000));
    runEvents(500);
    for (ui::CefWgt* view : { mainView, addedView }) {
        const QStringList texts = received(view);
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(QJsonDocument::fromJson(texts[0].toUtf8()).object().value("topic").toString(),
            QStringLiteral("refresh"));
    }
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMessageBox*>(widget) && widget->isVisible());
    main.close();
    added.close();
}

} // namespace
} // namespace window_test
