/*
 * Drives the JS API dispatcher through the JsApiTest fixture. Each test builds request envelopes
 * and dispatches them, then checks several results: the JSON replies sent back to the page, the
 * requests the fake agent recorded, the captured log text and the messages sent to the main
 * window. A print request the agent accepts is not answered at once. It waits in the
 * pending-request table until it is completed, failed or expired, so several tests also check
 * pendingJsRequestCount. The tests set process-wide state through app_global, such as the main
 * window and the exiting flag, and reset it before returning where they can.
 */
#include "jsapi_fixture.h"

#include "app_global/app_global.h"
#include "js_api/ansy_js_handler.h"
#include "js_api/js_handler.h"
#include "js_api/pending_js_requests.h"
#include "ui/main_window_i.h"

#include <testsupport/page_wait.h>
#include <toolbox/js/js_dictionary_value.h>
#include <toolbox/js/js_value_json.h>
#include <toolbox/utility_structs/user_config.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QThread>

#include <atomic>
#include <mutex>

using namespace jsapi_test;
using agentclient_test::LogSection;

namespace {

// The main window as the API sees it; records which calls arrived and on which thread.
class RecordingMainWindow : public ui::MainWindowI
{
public:
    // Only the flashing and exit calls are recorded; the window-state calls do nothing, and
    // isMinimized always reports false, so flashing never depends on window state.
    void startFlashIcon() override { record("startFlashIcon"); }
    void stopFlashIcon() override { record("stopFlashIcon"); }
    void flashTaskbar() override { record("flashTaskbar"); }
    void exitApp() override { record("exitApp"); }
    bool isMinimized() override { return false; }
    void showNormal() override { }
    void showMinimized() override { }
    void raise() override { }

    // Returns a copy taken under the lock, because record may be running on the dispatcher's
    // thread at the same time.
    QStringList calls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Becomes false once any recorded call arrives off the application's main thread, and it never
    // turns true again.
    bool allOnGuiThread() const { return onGui_; }

private:
    // The lock covers the list and the flag together, so calls from different threads cannot
    // interleave a half-written entry.
    void record(const char* name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_ << QString::fromLatin1(name);
        onGui_ = onGui_ && QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    mutable std::mutex mutex_;
    QStringList calls_;
    std::atomic<bool> onGui_ { true };
};

// Counts occurrences of part in text, so a test can require that a log line appears exactly once
// rather than just at all.
int count(const QString& text, const QString& part)
{
    return text.count(part);
}

} // namespace

// Each malformed call must be dropped without a reply. The null list logs "empty arguments" once.
// The two arrays whose first element is not a usable request object log "argument is invalid", one
// line each. The object without a method logs one parse failure with an empty api_name.
TEST_F(JsApiTest, MalformedCallsGetNoReplyAndOneErrorLine)
{
    LogSection log;
    dispatchList(nullptr);
    dispatch(QJsonArray { QJsonObject { { "method", "pc.print.getPrinters" } }, 2 });
    dispatch(QJsonArray { "pc.print.getPrinters" });
    dispatch(QJsonArray { QJsonObject { { "kvx", "1.0.0" }, { "id", "1" } } });
    EXPECT_TRUE(replies().isEmpty());
    const QString text = log.text();
    EXPECT_EQ(count(text, "empty arguments"), 1);
    EXPECT_EQ(count(text, "argument is invalid"), 2);
    EXPECT_EQ(count(text, "Could not parse request kvx[1.0.0], id[1], api_name[]"), 1);
}

// An empty id is echoed back as "", and the method name is matched case-sensitively: "pc.Print" is
// unknown and gets a FATAL error reply instead of a result.
TEST_F(JsApiTest, CallsWithoutIdAreAnsweredWithEmptyIdAndUnknownNamesFail)
{
    agent_.setReply("getPrinterList", true, {});
    dispatch(envelope("pc.print.getPrinters", {}, QString()));
    dispatch(envelope("pc.Print.getPrinters", {}, QString()));
    ASSERT_TRUE(waitForReplies(2));
    EXPECT_EQ(replies().at(0).toObject().value("id"), QJsonValue(""));
    EXPECT_EQ(replies().at(0).toObject().value("result"), QJsonValue(QJsonArray()));
    const QJsonObject unknown = replies().at(1).toObject();
    EXPECT_EQ(unknown.value("id"), QJsonValue(""));
    EXPECT_EQ(unknown.value("error").toObject(),
        (QJsonObject { { "type", "FATAL" }, { "code", "UNKOWN_METHOD" }, { "message", "" } }));
}

// printerId reaches the agent's printOrder call as parameter 5. An int 2 and a double 2.0 both
// send 2. 2.5, the string "3" and a missing key all send -1.
TEST_F(JsApiTest, PrinterIdCountsOnlyAsAWholeNumber)
{
    struct Case
    {
        toolbox::JsValue printerId;
        int sent;
    };
    toolbox::JsValue two;
    two.SetInt(2);
    toolbox::JsValue twoPointZero;
    twoPointZero.SetDouble(2.0);
    toolbox::JsValue twoAndHalf;
    twoAndHalf.SetDouble(2.5);
    toolbox::JsValue text;
    text.SetString("3");
    const std::vector<Case> cases { { two, 2 }, { twoPointZero, 2 }, { twoAndHalf, -1 }, { text, -1 },
        { {}, -1 } };
    agent_.setReply("printOrder", true, { true });
    for (const Case& c : cases) {
        agent_.clearRequests();
        toolbox::JsListRef list = toolbox::jsValueFromJson(
            envelope("pc.print.printDineOrder", { { "restaurant", "{}" }, { "dineOrder", "{}" } }))
                                      .GetList();
        // A default JsValue stands for the absent case, so the key is left out of params rather
        // than set to an invalid value.
        if (c.printerId.GetType() != toolbox::VTYPE_INVALID)
            list->GetDictionary(0)->GetDictionary("params")->SetValue("printerId", c.printerId);
        dispatchList(list);
        const auto asked = agent_.requests("printOrder");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked.front().parameters.at(5).toInt(), c.sent);
    }
}

// The first update changes one key, and the stored config is written back with only that field
// changed. The second gives closeButtonAction an unaccepted value "x", so it is answered false and
// nothing is written; that is why only one setUserConfig request is expected.
TEST_F(JsApiTest, SetConfigChangesOnlyTheKeysGiven)
{
    const toolbox::utility_structs::UserConfig stored = toolbox::utility_structs::UserConfig::fromJson(
        R"({"isDevelopModelEnable":false,"closeButtonAction":"minimize","isLaunchAfterSystemStartupEnabled":true,"printerSettingsMode":"advance"})");
    agent_.setReply("getUserConfig", true, { stored.toJson() });
    agent_.setReply("setUserConfig", true, { true });
    dispatch(envelope(
        "pc.config.setConfig", { { "updateInfo", QJsonObject { { "isDevelopModeEnabled", true } } } }));
    dispatch(
        envelope("pc.config.setConfig", { { "updateInfo", QJsonObject { { "closeButtonAction", "x" } } } }));
    ASSERT_TRUE(waitForReplies(2));
    EXPECT_EQ(replies().at(0).toObject().value("result"), QJsonValue(true));
    EXPECT_EQ(replies().at(1).toObject().value("result"), QJsonValue(false));
    const auto written = agent_.requests("setUserConfig");
    ASSERT_EQ(written.size(), 1u);
    toolbox::utility_structs::UserConfig expected = stored;
    expected.isDevelopModelEnable = true;
    // Comparing the whole JSON string checks that the three untouched keys from the stored config
    // survive the write unchanged.
    EXPECT_EQ(written.front().parameters.at(1).toString(), expected.toJson());
}

// The failing enablePrinter call gets no result, yet it still sends printerListChanged.
// getPrinters sends nothing. Hiding the status bar mask sends hideStatusBarMask. The expected list
// holds exactly these two, in this order.
TEST_F(JsApiTest, PrinterSwitchesRefreshTheMainWindowEvenWhenTheyFail)
{
    std::mutex mutex;
    QList<message::MainWindowMsg> sent;
    // Goes before what the connection reaches: the dispatcher outlives the test, and a later test's message
    // would reach them.
    QObject receiver;
    // A direct connection runs the lambda on the emitting thread; the mutex guards sent against
    // the read at the end of the test.
    QObject::connect(
        js_api::AnsyJsHandler::instance(), &js_api::AnsyJsHandler::jsMsgToMainWindow, &receiver,
        [&](message::MainWindowMsg msg) {
            std::lock_guard<std::mutex> lock(mutex);
            sent << msg;
        },
        Qt::DirectConnection);
    agent_.setReply("enablePrinter", true, { false });
    dispatch(envelope("pc.print.enablePrinter", { { "printerId", 999 } }));
    dispatch(envelope("pc.print.getPrinters"));
    dispatch(envelope("pc.window.setStatusBarMaskVisible", { { "visible", false } }));
    ASSERT_TRUE(waitForReplies(3));
    EXPECT_FALSE(replies().at(0).toObject().contains("result"));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(sent,
        (QList<message::MainWindowMsg> {
            message::MainWindowMsg::printerListChanged, message::MainWindowMsg::hideStatusBarMask }));
}

TEST_F(JsApiTest, FlashingReachesTheMainWindowOnTheGuiThread)
{
    // With no main window set, both flashing calls are answered without a result.
    dispatch(envelope("pc.notify.startFlashWindow"));
    dispatch(envelope("pc.notify.stopFlashWindow"));
    ASSERT_TRUE(waitForReplies(2));
    EXPECT_FALSE(replies().at(0).toObject().contains("result"));
    EXPECT_FALSE(replies().at(1).toObject().contains("result"));

    RecordingMainWindow window;
    // Once a window is registered, startFlashWindow answers true and stopFlashWindow answers
    // false. The window then sees three calls, because starting also flashes the taskbar.
    app_global::setMainWindow(&window);
    dispatch(envelope("pc.notify.startFlashWindow"));
    dispatch(envelope("pc.notify.stopFlashWindow"));
    ASSERT_TRUE(waitForReplies(4));
    EXPECT_EQ(replies().at(2).toObject().value("result"), QJsonValue(true));
    EXPECT_EQ(replies().at(3).toObject().value("result"), QJsonValue(false));
    // Replies can arrive before the window calls run on the GUI thread, so the test waits for all
    // three instead of checking at once.
    EXPECT_TRUE(testsupport::waitUntil([&window] { return window.calls().size() == 3; }));
    EXPECT_EQ(window.calls(), (QStringList { "startFlashIcon", "flashTaskbar", "stopFlashIcon" }));
    EXPECT_TRUE(window.allOnGuiThread());
    // The window is a local; clearing the global keeps later tests from reaching a destroyed
    // object.
    app_global::setMainWindow(nullptr);
}

// The browser still receives the ksid and the clipboard text; only the log hides them. The
// clipboard value is logged as its length: "clipboard-secret" is 9 + 1 + 6 = 16 characters, hence
// "<16 chars>".
TEST_F(JsApiTest, LoggedRepliesHoldNoLoginKeyAndNoClipboardText)
{
    agent_.setReply("getProfileList", true, { R"({"id":3,"username":"own","ksid":"secret-own"})" });
    agent_.setReply("getClipboardData", true, { "clipboard-secret" });
    LogSection log;
    dispatch(envelope("pc.profile.getProfiles"));
    dispatch(envelope("pc.clipboard.get"));
    ASSERT_TRUE(waitForReplies(2));
    EXPECT_TRUE(QJsonDocument(replies()).toJson().contains("secret-own"));
    EXPECT_EQ(replies().at(1).toObject().value("result"), QJsonValue("clipboard-secret"));
    const QString text = log.text();
    EXPECT_FALSE(text.contains("secret-own"));
    EXPECT_FALSE(text.contains("clipboard-secret"));
    EXPECT_TRUE(text.contains("<16 chars>"));
    // Two reply log lines show that both replies were logged, only with their secrets replaced.
    EXPECT_EQ(count(text, "reponse to browser: "), 2);
}

// An accepted print stays pending with no reply. Each request gets its own agent-side key,
// different from the other request and from the page's id "same". That key is what the printer's
// completion report uses to find the request.
TEST_F(JsApiTest, PrintedOrdersAreAnsweredWhenThePrinterHasFinished)
{
    agent_.setReply("printOrder", true, { true });
    const QJsonObject params { { "restaurant", "{}" }, { "order", "{}" } };
    dispatch(envelope("pc.print.printOrder", params, "same"));
    dispatch(envelope("pc.print.printOrder", params, "same"));
    EXPECT_EQ(js_api::pendingJsRequestCount(), 2);
    EXPECT_TRUE(replies().isEmpty());
    const auto asked = agent_.requests("printOrder");
    ASSERT_EQ(asked.size(), 2u);
    const QString first = asked.at(0).parameters.at(0).toString();
    const QString second = asked.at(1).parameters.at(0).toString();
    EXPECT_NE(first, second);
    EXPECT_NE(first, "same");

    // Completing the second key answers one request, and the reply still carries the page's id
    // "same".
    js_api::completePendingJsRequest(second, true);
    ASSERT_TRUE(waitForReplies(1));
    // The key was removed on its first completion, so this report matches nothing and sends no
    // reply.
    js_api::completePendingJsRequest(second, false); // a second printer's report finds nothing
    js_api::completePendingJsRequest(first, false);
    ASSERT_TRUE(waitForReplies(2));
    // Waits a fixed 300 ms that never ends early, giving any unexpected third reply time to arrive
    // before the count is checked.
    testsupport::waitUntil([] { return false; }, 300);
    const QJsonArray answered = replies();
    ASSERT_EQ(answered.size(), 2);
    EXPECT_EQ(answered.at(0).toObject().value("id"), QJsonValue("same"));
    EXPECT_EQ(answered.at(0).toObject().value("result"), QJsonValue(true));
    EXPECT_EQ(answered.at(1).toObject().value("result"), QJsonValue(false));
    EXPECT_EQ(js_api::pendingJsRequestCount(), 0);
}

// When the agent refuses a print, the reply comes at once with false. An empty restaurant is
// rejected as an invalid parameter before it is sent. Neither leaves anything pending.
TEST_F(JsApiTest, RefusedPrintsAreAnsweredAtOnce)
{
    agent_.setReply("printOrder", true, { false });
    dispatch(envelope("pc.print.printOrder", { { "restaurant", "{}" }, { "order", "{}" } }));
    dispatch(envelope("pc.print.printOrder", { { "restaurant", "" }, { "order", "{}" } }));
    ASSERT_TRUE(waitForReplies(2));
    EXPECT_EQ(replies().at(0).toObject().value("result"), QJsonValue(false));
    EXPECT_EQ(
        replies().at(1).toObject().value("error").toObject().value("code"), QJsonValue("INVALID_PARAMETER "));
    EXPECT_EQ(js_api::pendingJsRequestCount(), 0);
}

// failAllPendingJsRequests answers every waiting print with false. Expiry uses the supplied time
// instead of the clock: 19 minutes after dispatch keeps the request, and 21 minutes removes it and
// answers "b" with false. So the limit lies between those two.
TEST_F(JsApiTest, WaitingPrintsFailWhenTheAgentRestartsOrTimeOut)
{
    agent_.setReply("printOrder", true, { true });
    const QJsonObject params { { "restaurant", "{}" }, { "order", "{}" } };
    dispatch(envelope("pc.print.printOrder", params, "a"));
    js_api::failAllPendingJsRequests();
    ASSERT_TRUE(waitForReplies(1));
    EXPECT_EQ(replies().at(0).toObject().value("result"), QJsonValue(false));

    const auto start = std::chrono::steady_clock::now();
    dispatch(envelope("pc.print.printOrder", params, "b"));
    js_api::expirePendingJsRequests(start + std::chrono::minutes(19));
    EXPECT_EQ(js_api::pendingJsRequestCount(), 1);
    js_api::expirePendingJsRequests(start + std::chrono::minutes(21));
    EXPECT_EQ(js_api::pendingJsRequestCount(), 0);
    ASSERT_TRUE(waitForReplies(2));
    EXPECT_EQ(replies().at(1).toObject().value("id"), QJsonValue("b"));
    EXPECT_EQ(replies().at(1).toObject().value("result"), QJsonValue(false));
}

// Runs last in its own process: the flag is never cleared.
TEST_F(JsApiTest, CallsAfterCloseAppAreDroppedWithoutLog)
{
    // Once the exiting flag is set, the call is dropped before logging. No reply is sent, the
    // agent gets no request, and the method name never appears in the log.
    app_global::setAppExiting();
    LogSection log;
    js_api::handleJsCall("__kivra__sendToBrowser__", browser(), 1,
        toolbox::jsValueFromJson(envelope("pc.print.getPrinters")).GetList(),
        pageshell::JsCallOrigin { QUrl("kivra://dist/index.html"), "kivra://dist", "kivra://dist" });
    // Dispatching may be queued; draining ensures anything that would have happened has happened
    // before the checks.
    drainDispatcher();
    EXPECT_TRUE(replies().isEmpty());
    EXPECT_TRUE(agent_.requests("getPrinterList").empty());
    EXPECT_FALSE(log.text().contains("pc.print.getPrinters"));
}
