/*
 * Checks that JavaScript calls from a page opened in the engine fixture reach the recorder as
 * typed argument lists, on the file thread, in their order, and tagged with browser, frame and
 * origin. Each table case runs one script and then a marker call f('marker'). Because calls arrive
 * in order, the marker's arrival means every earlier call has arrived, so the recorded count shows
 * whether the case sent anything. Other tests hand an envelope call's decoded dictionary to
 * toolbox::JsRequestJson, check that a function name full of script characters defines only a
 * global of that exact name, and check that an empty handler drops both a process message and a
 * page call.
 */
#include "support/engine_fixture.h"

#include "pageshell/engine_thread.h"
#include "pageshell/js_bridge.h"

#include "toolbox/js/js_request_json.h"

#include <QWebEnginePage>

using namespace pageshell_test;

namespace {

// Every test opens this document; the first test expects it back as each call's page URL.
const QString bridgePage = QStringLiteral("kivra://app/bridge.html");

} // namespace

// Empty subclass giving these tests their own suite; openPage, runJs, recorder_ and engine_ come
// from EngineFixture.
class JsBridgeTest : public EngineFixture
{
};

TEST_F(JsBridgeTest, PageCallsArriveTypedOnTheFileThreadInOrder)
{
    ui::CefWgt* widget = openPage(bridgePage);
    ASSERT_TRUE(widget);
    QWebEnginePage* page = pageOf(widget);
    const int browserId = widget->browser()->GetIdentifier();

    // Calls made while the document was parsed, before the channel was up, arrive in their order.
    ASSERT_TRUE(recorder_.waitFor(QStringLiteral("l[s:early,i:3]")));
    QList<CallRecorder::Call> calls = recorder_.calls();
    // At least three, since later calls may follow the early ones; only the first three are
    // checked by position.
    ASSERT_GE(calls.size(), 3);
    EXPECT_EQ(calls.at(0).text, QStringLiteral("l[s:early,i:1]"));
    EXPECT_EQ(calls.at(1).text, QStringLiteral("l[s:early,i:2]"));
    EXPECT_EQ(calls.at(2).text, QStringLiteral("l[s:early,i:3]"));
    recorder_.clear();

    // returned is String() of f's result in the page: true when the call was sent, undefined when
    // it was refused.
    struct Case
    {
        QString script;
        QString returned;
        QString arrives; // empty: nothing is sent
    };
    // Text forms: l[...] is a list, o{k=...} a dictionary with sorted keys, and i, d, s, b, n are
    // int, double, string, bool and null. Integral numbers in int32 range become i, so 2.0 gives
    // i:2, while -0 and 2147483648 stay d. An array passed directly is a list, but an array inside
    // another value becomes an index-keyed dictionary, so [2, 3] gives o{0=i:2,1=i:3}. A top-level
    // null, undefined, Date or Symbol refuses the whole call, yet inside an object null and
    // undefined give n, a Date member is dropped, and NaN and -Infinity stay d.
    const Case cases[] = {
        { "f(1, 's', true, 2.5)", "true", "l[i:1,s:s,b:true,d:2.5]" },
        { "f()", "true", "l[]" },
        { "f({params: [5, 'x']})", "true", "l[o{params=o{0=i:5,1=s:x}}]" },
        { "f([1, [2, 3]])", "true", "l[l[i:1,o{0=i:2,1=i:3}]]" },
        { "f(2.0)", "true", "l[i:2]" },
        { "f(-0)", "true", "l[d:-0]" },
        { "f(2147483648)", "true", "l[d:2147483648]" },
        { "f(-2147483648)", "true", "l[i:-2147483648]" },
        { "f(null)", "undefined", "" },
        { "f(1, undefined)", "undefined", "" },
        { "f(new Date())", "undefined", "" },
        { "f(Symbol('s'))", "undefined", "" },
        { "f({a: null, b: undefined, c: [null]})", "true", "l[o{a=n,b=n,c=o{0=n}}]" },
        { "f({when: new Date(), n: NaN, inf: -Infinity})", "true", "l[o{inf=d:-inf,n=d:nan}]" },
    };
    for (const Case& c : cases) {
        recorder_.clear();
        // Wrapping the call in String() lets a true result and an undefined one be compared as
        // text.
        const QString returned
            = runJs(page, QStringLiteral("String(") + c.script + QStringLiteral(")")).toString();
        EXPECT_EQ(returned, c.returned) << c.script.toStdString();
        // A marker call behind it: once it is here, everything sent before it is here too.
        runJs(page, QStringLiteral("f('marker')"));
        ASSERT_TRUE(recorder_.waitFor(QStringLiteral("l[s:marker]"))) << c.script.toStdString();
        calls = recorder_.calls();
        // Only the marker arrived, so the case's own call never crossed from the page.
        if (c.arrives.isEmpty()) {
            EXPECT_EQ(calls.size(), 1) << c.script.toStdString();
            continue;
        }
        // The case's call and then the marker, in that order.
        ASSERT_EQ(calls.size(), 2) << c.script.toStdString();
        const CallRecorder::Call& call = calls.at(0);
        EXPECT_EQ(call.text, c.arrives) << c.script.toStdString();
        EXPECT_EQ(call.name, QStringLiteral("f"));
        EXPECT_EQ(call.browserId, browserId);
        EXPECT_EQ(call.frameId, 1);
        // The recorder notes whether the handler ran on the file thread rather than on the thread
        // that ran the script.
        EXPECT_TRUE(call.onFileThread);
        EXPECT_EQ(call.origin.pageUrl, QUrl(bridgePage));
        // The origin keeps scheme and host and drops the page's path.
        EXPECT_EQ(call.origin.pageOrigin, QStringLiteral("kivra://app"));
    }
}

TEST_F(JsBridgeTest, EnvelopeArgumentsKeepTheirExactTypes)
{
    ui::CefWgt* widget = openPage(bridgePage);
    ASSERT_TRUE(widget);
    runJs(pageOf(widget),
        QStringLiteral("__kivra__sendToBrowser__({kvx: '1.0.0', id: 'q1', method: 'pc.test', "
                       "params: {n: 2, d: 2.5, s: '2', l: [1, 2], z: null}})"));
    CallRecorder::Call call;
    // A prefix match: id sorts first among the envelope's keys, so the rest of the text is left
    // unpinned.
    ASSERT_TRUE(recorder_.waitFor(QStringLiteral("l[o{id=s:q1"), &call));
    EXPECT_EQ(call.name, QStringLiteral("__kivra__sendToBrowser__"));

    // The program hands the decoded dictionary to the envelope as it is: no second conversion.
    toolbox::JsRequestJson request;
    // Argument 0 is the envelope object itself, used with no further conversion.
    ASSERT_TRUE(request.fromJson(call.arguments->GetDictionary(0)));
    bool ok = false;
    EXPECT_EQ(request.method(ok), QStringLiteral("pc.test"));
    EXPECT_EQ(request.argumentAt<int>("n", ok), 2);
    EXPECT_TRUE(ok);
    EXPECT_EQ(request.argumentAt<double>("d", ok), 2.5);
    EXPECT_TRUE(ok);
    // Reading 2.5 as an int clears ok instead of truncating the value.
    request.argumentAt<int>("d", ok);
    EXPECT_FALSE(ok) << "2.5 must not read as an int";
    EXPECT_EQ(request.argumentAt<QString>("s", ok), QStringLiteral("2"));
    EXPECT_TRUE(ok);
    request.argumentAt<int>("s", ok);
    EXPECT_FALSE(ok) << "\"2\" must not read as a number";
    // ok holds only if l reads as a list; both of its numbers stay ints.
    const toolbox::JsListRef list = request.argumentAt<toolbox::JsListRef>("l", ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(describe(list), QStringLiteral("l[i:1,i:2]"));
    // z: null is kept in the raw dictionary as an explicit null and is not dropped.
    EXPECT_EQ(call.arguments->GetDictionary(0)
                  ->GetDictionary(QStringLiteral("params"))
                  ->GetType(QStringLiteral("z")),
        toolbox::VTYPE_NULL);
}

TEST_F(JsBridgeTest, HostileFunctionNamesRunNothing)
{
    ui::CefWgt* widget = openPage(bridgePage);
    ASSERT_TRUE(widget);
    QWebEnginePage* page = pageOf(widget);

    // The name entered the page as a JSON string: one global of that name, and no alert ran.
    EXPECT_EQ(runJs(page, QStringLiteral("typeof globalThis['x);alert(1)//']")).toString(),
        QStringLiteral("function"));
    // Called through property access because the name is not a valid identifier.
    runJs(page, QStringLiteral("globalThis['x);alert(1)//'](7)"));
    CallRecorder::Call call;
    ASSERT_TRUE(recorder_.waitFor(QStringLiteral("l[i:7]"), &call));
    // The recorded name is exactly the text that was registered.
    EXPECT_EQ(call.name, QStringLiteral("x);alert(1)//"));
}

TEST_F(JsBridgeTest, WithoutHandlerNothingRuns)
{
    // An empty handler function replaces the recorder that the fixture installed.
    engine_.GetClient()->SetJsCallHandler(pageshell::JsCallHandlerFunction());
    ui::CefWgt* widget = openPage(bridgePage);
    ASSERT_TRUE(widget);
    pageshell::ProcessMessage message;
    // A hand-built message named like a call to f; with no handler set, the client must return
    // false for it.
    message.name = QStringLiteral("EV_f@1@1");
    message.arguments = toolbox::JsListValue::Create();
    EXPECT_FALSE(engine_.GetClient()->OnProcessMessageReceived(widget->browser(), message));
    runJs(pageOf(widget), QStringLiteral("f('late')"));
    // Whatever the file thread had to run has run once this task does.
    std::atomic<bool> drained { false };
    ASSERT_TRUE(pageshell::PostTask(pageshell::TID_FILE, [&drained] { drained = true; }));
    ASSERT_TRUE(waitUntil([&drained] { return drained.load(); }));
    // A further 300 ms wait catches a call that reaches the file thread after the drain task.
    waitUntil([] { return false; }, 300);
    // Neither the message nor f('late') reached the recorder.
    EXPECT_EQ(recorder_.count(), 0);
}
