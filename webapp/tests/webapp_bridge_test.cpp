// The page's bridge (js/bridge.js) against the real call bridge: the envelopes it sends, replies
// matched by id, page messages by name, and pushes that only ever become text.
#include "pack_engine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>

using namespace webapp_test;
using pageshell_test::describe;
using pageshell_test::runJs;
using pageshell_test::waitUntil;

namespace {

// A route that asks the desktop for nothing, so that only the test's own calls arrive.
const QString quietPage = QStringLiteral("kivra://dist/index.html#/nowhere");

QString describeParams(const toolbox::JsDictionaryRef& params)
{
    toolbox::JsValue value;
    if (!params || !value.SetDictionary(params))
        return QStringLiteral("none");
    return describe(value);
}

} // namespace

class WebappBridge : public WebappFixture
{
protected:
    void SetUp() override
    {
        WebappFixture::SetUp();
        widget_ = openPage(quietPage);
        ASSERT_TRUE(widget_);
        page_ = pageOf(widget_);
        runJs(page_,
            QStringLiteral(
                "window.__r = {}; window.__alerts = 0; window.alert = function () { __alerts++; };"));
    }

    QVariant js(const QString& script) { return runJs(page_, script); }
    bool jsBecomes(const QString& script)
    {
        return waitUntil([&] { return runJs(page_, script, 2000).toBool(); });
    }

    ui::CefWgt* widget_ = nullptr;
    QWebEnginePage* page_ = nullptr;
};

TEST_F(WebappBridge, InvokeSendsOneEnvelopeAndResolvesByItsId)
{
    js(QStringLiteral(
        "kivra.invoke('pc.test.a', {x: 1, s: '中文'}).then(function (r) { __r.a = r; });"
        "kivra.invoke('pc.test.b', {list: ['A', 'B'], flag: true}).then(function (r) { __r.b = r; });"
        "kivra.invoke('pc.test.c').then(function (r) { __r.c = r; });"));
    ASSERT_TRUE(waitForRequests(QStringLiteral("pc.test.c"), 1));
    const std::vector<Request> a = requestsOf(QStringLiteral("pc.test.a"));
    const std::vector<Request> b = requestsOf(QStringLiteral("pc.test.b"));
    const std::vector<Request> c = requestsOf(QStringLiteral("pc.test.c"));
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_TRUE(a[0].hasId);
    EXPECT_FALSE(a[0].id.isEmpty());
    EXPECT_NE(a[0].id, b[0].id);
    EXPECT_NE(b[0].id, c[0].id);
    EXPECT_EQ(describeParams(a[0].params), QStringLiteral("o{s=s:中文,x=i:1}"));
    EXPECT_EQ(describeParams(b[0].params), QStringLiteral("o{flag=b:true,list=o{0=s:A,1=s:B}}"))
        << "a page array arrives keyed \"0\", \"1\"";
    EXPECT_EQ(describeParams(c[0].params), QStringLiteral("o{}"));
    const QList<pageshell_test::CallRecorder::Call> calls = recorder_.calls();
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_TRUE(describe(calls.first().arguments).contains(QStringLiteral("kvx=s:1.0.0")));
    EXPECT_EQ(calls.first().frameId, 1);

    // Out of order, with a stranger between: each reply settles its own call only.
    reply(widget_, b[0].id, QJsonValue(QStringLiteral("B")));
    reply(widget_, QStringLiteral("not-a-call"), QJsonValue(99));
    ASSERT_TRUE(jsBecomes(QStringLiteral("!!__r.b")));
    EXPECT_EQ(js(QStringLiteral("__r.b.result")).toString(), QStringLiteral("B"));
    EXPECT_FALSE(js(QStringLiteral("!!__r.a || !!__r.c")).toBool());
    reply(widget_, a[0].id, QJsonObject { { "n", 1 } });
    reply(widget_, c[0].id, QJsonValue(false));
    ASSERT_TRUE(jsBecomes(QStringLiteral("!!__r.a && !!__r.c")));
    EXPECT_EQ(js(QStringLiteral("__r.a.result.n")).toInt(), 1);
    EXPECT_EQ(js(QStringLiteral("__r.c.result")).toBool(), false);
    EXPECT_EQ(js(QStringLiteral("__r.a.id")).toString(), a[0].id);
    EXPECT_EQ(js(QStringLiteral("kivra.pendingCount()")).toInt(), 0);

    // A second reply for a settled id is a stray: it changes nothing.
    js(QStringLiteral("kivra.onStrayReply(function (r) { __r.stray = r.id; });"));
    reply(widget_, a[0].id, QJsonValue(2));
    ASSERT_TRUE(jsBecomes(QStringLiteral("__r.stray === '%1'").arg(a[0].id)));
    EXPECT_EQ(js(QStringLiteral("__r.a.result.n")).toInt(), 1);
}

TEST_F(WebappBridge, ErrorsRejectAndSilenceTimesOut)
{
    // The bridge waits as long as a program may take; the test's clock runs its wait out at once.
    js(QStringLiteral("var realSetTimeout = window.setTimeout;"
                      "window.setTimeout = function (f, ms) { __r.armed = ms; return realSetTimeout(f, 0); };"
                      "kivra.invoke('pc.test.silent', {}, {timeoutMs: 300}).catch(function (e) { __r.timeout "
                      "= e.name; __r.said = e.message; });"
                      "window.setTimeout = realSetTimeout;"
                      "kivra.call('pc.test.fails').catch(function (e) { __r.error = e.message; });"));
    ASSERT_TRUE(waitForRequests(QStringLiteral("pc.test.fails"), 1));
    const Request failing = requestsOf(QStringLiteral("pc.test.fails")).at(0);
    deliver(widget_,
        QStringLiteral(R"({"kvx":"1.0.0","type":"invoke.response","id":"%1","result":null,)"
                       R"("error":{"type":"FATAL","code":"Param Error","message":"add profile failed:-1"}})")
            .arg(failing.id));
    ASSERT_TRUE(jsBecomes(QStringLiteral("!!__r.error && !!__r.timeout")));
    EXPECT_EQ(
        js(QStringLiteral("__r.error")).toString(), QStringLiteral("Param Error: add profile failed:-1"));
    EXPECT_EQ(js(QStringLiteral("__r.timeout")).toString(), QStringLiteral("TimeoutError"));
    EXPECT_EQ(js(QStringLiteral("__r.armed")).toInt(), 15000)
        << "a shorter time-out of the caller is not taken";
    // In the page's language, and true: the program did not answer, so what became of the call is unknown.
    EXPECT_EQ(js(QStringLiteral("__r.said")).toString(),
        QStringLiteral("桌面程序在 15 秒内没有回应，操作结果未知"));
    EXPECT_EQ(js(QStringLiteral("kivra.pendingCount()")).toInt(), 0);
}

// The page gave up on adding a profile after 15 s while the launcher let the agent take the bus's 30 s:
// an agent that woke in between added the profile the page said had failed, and the merchant's retry added
// a second. Each call waits at least as long as the program that serves it can take to answer it, the
// programs' time-outs summed where they call the agent more than once, and behind the page's calls the
// program has not answered yet: it serves them one at a time.
TEST_F(WebappBridge, EachCallWaitsAsLongAsTheProgramsCanTakeToAnswerIt)
{
    // The programs' time-outs: an agent call (agentcall::kDefaultTimeout), one without a time-out of its
    // own, which the bus ends (kNoTimeout), and a printed order's answer, given false once it waited 20
    // minutes (kPendingReplyTimeout) at the next check, once a minute.
    const int call = 10000;
    const int bus = 30000;
    const int printed = 20 * 60000 + 60000;
    const std::vector<std::pair<QString, int>> longest {
        { "pc.profile.addProfile", bus }, // the launcher's
        { "pc.profile.getProfiles", bus }, // the main program's
        { "pc.print.enablePrinter", 2 * call }, // enables, then reads the printer back
        { "pc.config.setConfig", 2 * call }, // reads the options, then stores them
        { "pc.print.printOrder", printed },
        { "pc.print.printDineOrder", call },
        { "pc.profile.removeProfile", call },
        { "pc.profile.launchProfile", call },
        { "pc.profile.updateCurrentProfile", call },
        { "pc.config.setEnv", call },
        { "pc.print.updateGlobalPrintSettings", call },
        { "pc.window.close", 0 },
    };
    // The calls sent at once: the time-outs the bridge arms, in order. The test's clock then runs them out
    // at once, so that no call stays waiting.
    const QString armed = QStringLiteral(
        "(function (methods) {"
        "  var realSetTimeout = window.setTimeout, delays = [];"
        "  window.setTimeout = function (f, ms) { delays.push(ms); return realSetTimeout(f, 0); };"
        "  try {"
        "    methods.forEach(function (m) { kivra.invoke(m, {}).catch(function () {}); });"
        "  } finally { window.setTimeout = realSetTimeout; }"
        "  return delays;"
        "})(%1)");
    for (const auto& [method, bound] : longest) {
        const QVariantList delays = js(armed.arg(QStringLiteral("['%1']").arg(method))).toList();
        ASSERT_TRUE(jsBecomes(QStringLiteral("kivra.pendingCount() === 0")));
        ASSERT_EQ(delays.size(), 1) << method.toStdString();
        EXPECT_GE(delays.at(0).toInt(), bound) << method.toStdString();
        EXPECT_EQ(js(QStringLiteral("kivra.replyWithin('%1') >= %2").arg(method).arg(bound)).toBool(), true)
            << method.toStdString();
    }

    // Calls still waiting: the program serves each after those before it, so it waits for them too.
    const QVariantList queued = js(
        armed.arg(QStringLiteral("['pc.profile.addProfile', 'pc.config.setEnv', 'pc.print.printOrder']")))
                                    .toList();
    ASSERT_EQ(queued.size(), 3);
    EXPECT_GE(queued.at(1).toInt(), bus + call);
    // A printed order holds the program only for the agent's taking it; its answer comes when it printed.
    EXPECT_GE(queued.at(2).toInt(), bus + call + printed);
}

TEST_F(WebappBridge, RawEnvelopesReachTheHandlerAsGiven)
{
    // null cannot cross the bridge: nothing is sent and the native function says so.
    js(QStringLiteral(
        "kivra.sendRaw([null], 'raw-null', 500).then(function (a) { __r.nullSent = String(a.sent);"
        " __r.nullReply = a.reply; });"
        "kivra.sendRaw([{kvx: '1.0.0', method: 'pc.test.noid', params: {}}], '', 5000)"
        ".then(function (a) { __r.noid = a.reply; });"));
    ASSERT_TRUE(waitForRequests(QStringLiteral("pc.test.noid"), 1));
    const Request noId = requestsOf(QStringLiteral("pc.test.noid")).at(0);
    EXPECT_FALSE(noId.hasId);
    reply(widget_, QString(), QJsonValue(QStringLiteral("answered")));
    ASSERT_TRUE(jsBecomes(QStringLiteral("__r.nullSent !== undefined && __r.noid !== undefined")));
    EXPECT_EQ(js(QStringLiteral("__r.nullSent")).toString(), QStringLiteral("undefined"));
    EXPECT_TRUE(js(QStringLiteral("__r.nullReply === null")).toBool());
    EXPECT_EQ(js(QStringLiteral("__r.noid.result")).toString(), QStringLiteral("answered"));
    EXPECT_EQ(js(QStringLiteral("__r.noid.id")).toString(), QString());
}

TEST_F(WebappBridge, MessagesGoByNameAndPushesBecomeTextOnly)
{
    js(QStringLiteral(
        "__r.names = [];"
        "kivra.onMessage('pc.print.printersHasChanged', function (m) { __r.names.push(m.name); });"
        "__r.pushes = []; kivra.onPush(function (v) { __r.pushes.push(JSON.stringify(v)); });"));
    deliver(widget_,
        QStringLiteral(R"({"kvx":"1.0.0","id":"m1","type":"message","name":"pc.print.printersHasChanged"})"));
    deliver(widget_, QStringLiteral(R"({"kvx":"1.0.0","id":"m2","type":"message","name":"pc.other.thing"})"));
    const QString chinese = QStringLiteral(R"({"title":"新订单 <b>1</b>","items":["宫保鸡丁",2]})");
    deliver(widget_, chinese);
    // What a push text may try: markup, a script as a string, a call of alert as a value.
    deliver(widget_, QStringLiteral(R"("<img src=x onerror=\"window.__pwned=1\">")"));
    deliver(widget_, QStringLiteral(R"js("alert(1)")js"));
    ASSERT_TRUE(jsBecomes(QStringLiteral("__r.pushes.length === 3")));
    EXPECT_EQ(
        js(QStringLiteral("__r.names.join(',')")).toString(), QStringLiteral("pc.print.printersHasChanged"));
    EXPECT_EQ(js(QStringLiteral("__r.pushes[0]")).toString(), chinese) << "the JSON arrives unchanged";
    EXPECT_EQ(js(QStringLiteral("document.getElementById('push-last').textContent")).toString(),
        QStringLiteral(R"js("alert(1)")js"));
    EXPECT_EQ(js(QStringLiteral("document.querySelectorAll('#pushes *').length")).toInt(), 2)
        << "the footer keeps its two spans: no markup of a push became an element";
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(js(QStringLiteral("window.__pwned === undefined && __alerts === 0")).toBool());

    // The reply function is the page's own: a page script cannot swap it.
    js(QStringLiteral(
        "try { window.__kivra__sendToJavascript__ = function () { __r.swapped = true; }; } catch (e) {}"));
    deliver(widget_,
        QStringLiteral(R"({"kvx":"1.0.0","id":"m3","type":"message","name":"pc.print.printersHasChanged"})"));
    ASSERT_TRUE(jsBecomes(QStringLiteral("__r.names.length === 2")));
    EXPECT_FALSE(js(QStringLiteral("__r.swapped === true")).toBool());
}

TEST_F(WebappBridge, ListsRefreshWhenTheirMessageArrives)
{
    setResponder([](const Request& request) -> std::optional<QJsonValue> {
        if (request.method == QLatin1String("pc.profile.getProfiles"))
            return QJsonArray { QJsonObject { { "id", 1 }, { "username", "kt-user" } } };
        if (request.method == QLatin1String("pc.print.getPrinters"))
            return QJsonArray {};
        if (request.method == QLatin1String("pc.print.getPrinterSettingsMode"))
            return QJsonValue(QStringLiteral("basis"));
        return std::nullopt;
    });
    js(QStringLiteral("location.hash = '#/login/select'"));
    ASSERT_TRUE(waitForRequests(QStringLiteral("pc.profile.getProfiles"), 1));
    deliver(widget_,
        QStringLiteral(
            R"({"kvx":"1.0.0","id":"p1","type":"message","name":"pc.profile.profilesHasChanged"})"));
    EXPECT_TRUE(waitForRequests(QStringLiteral("pc.profile.getProfiles"), 2));

    js(QStringLiteral("location.hash = '#/print'"));
    ASSERT_TRUE(waitForRequests(QStringLiteral("pc.print.getPrinters"), 1));
    deliver(widget_,
        QStringLiteral(R"({"kvx":"1.0.0","id":"p2","type":"message","name":"pc.print.printersHasChanged"})"));
    EXPECT_TRUE(waitForRequests(QStringLiteral("pc.print.getPrinters"), 2));
    // The list page has gone: its message no longer refreshes anything.
    deliver(widget_,
        QStringLiteral(
            R"({"kvx":"1.0.0","id":"p3","type":"message","name":"pc.profile.profilesHasChanged"})"));
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(requestsOf(QStringLiteral("pc.profile.getProfiles")).size(), 2u);
}
