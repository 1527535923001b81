// The bridge's guard: the channel to the program lives in a world of its own, which page scripts
// cannot reach, and the program takes a call only from a document it can name.
#include "support/engine_fixture.h"

#include "js_bridge_page.h"

#include <QFile>
#include <QWebEnginePage>

using namespace pageshell_test;

namespace {

const QString bridgePage = QStringLiteral("kivra://app/bridge.html");

QString channelSource()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class JsBridgeGuardTest : public EngineFixture
{
protected:
    // The bridge's test page once it loaded and its calls made while it was parsed arrived; null when
    // they did not.
    QWebEnginePage* bridgePageShown()
    {
        QWebEnginePage* page = pageOf(openPage(bridgePage));
        return page && recorder_.waitFor(QStringLiteral("l[s:early,i:3]")) ? page : nullptr;
    }
    QVariant inGuard(QWebEnginePage* page, const QString& script)
    {
        return testsupport::runJsInWorld(page, pageshell::bridgeGuardWorld, script);
    }
    // Posts the messages straight into the channel, as only the guard can.
    void postThroughChannel(QWebEnginePage* page, const QString& posts)
    {
        inGuard(page,
            channelSource()
                + QStringLiteral("; new QWebChannel(qt.webChannelTransport, function (channel) {"
                                 " var b = channel.objects.kivraBridge; %1 }); true")
                      .arg(posts));
    }
    bool marker(QWebEnginePage* page, const QString& name)
    {
        runJs(page, QStringLiteral("f('%1')").arg(name));
        return recorder_.waitFor(QStringLiteral("l[s:%1]").arg(name));
    }
};

TEST_F(JsBridgeGuardTest, NoPageScriptReachesTheChannelInAnyFrame)
{
    QWebEnginePage* page = bridgePageShown();
    ASSERT_TRUE(page);
    runJs(page,
        QStringLiteral("var fr = document.createElement('iframe'); fr.src = 'kivra://app/frame.html?seen';"
                       " document.body.appendChild(fr); true"));
    ASSERT_TRUE(recorder_.waitFor(QStringLiteral("l[s:frame-hello,s:?seen]")));
    EXPECT_EQ(
        inGuard(page, QStringLiteral("typeof qt.webChannelTransport")).toString(), QStringLiteral("object"));
    // The page's own copy of qwebchannel.js finds nothing to connect to either.
    runJs(page, channelSource() + QStringLiteral("; true"));
    for (const char* reach : { "typeof window.qt", "typeof fr.contentWindow.qt",
             "typeof window.__kivra_bridge__", "typeof fr.contentWindow.__kivra_bridge__" })
        EXPECT_EQ(runJs(page, QString::fromLatin1(reach)).toString(), QStringLiteral("undefined")) << reach;
}

// The guard names a call's document from the message event: a page script that replaced its window's
// origin changes nothing of what the program gets.
TEST_F(JsBridgeGuardTest, ACallCarriesTheOriginTheEngineGaveWhateverThePageReplaced)
{
    QWebEnginePage* page = bridgePageShown();
    ASSERT_TRUE(page);
    runJs(page,
        QStringLiteral("Object.defineProperty(window, 'origin', { value: 'kivra://other' });"
                       "f('replaced', self.origin); true"));
    CallRecorder::Call call;
    ASSERT_TRUE(recorder_.waitFor(QStringLiteral("l[s:replaced,s:kivra://other]"), &call));
    EXPECT_EQ(call.frameId, 1);
    EXPECT_EQ(call.origin.frameOrigin, QStringLiteral("kivra://app"));
    EXPECT_EQ(call.origin.pageOrigin, QStringLiteral("kivra://app"));
}

TEST_F(JsBridgeGuardTest, TheProgramTakesOnlyCallsItCanAttribute)
{
    QWebEnginePage* page = bridgePageShown();
    ASSERT_TRUE(page);
    recorder_.clear();
    // Malformed messages parse whole or run nothing; a top document's call must carry the page's origin
    // and a sub-frame's call a document the page has.
    postThroughChannel(page,
        QStringLiteral("b.post('EV_f@@1', '[[\"i\",1]]', 'kivra://app');"
                       "b.post('EV_f@1@1x', '[[\"i\",2]]', 'kivra://app');"
                       "b.post('EV_f@1@99999999999', '[[\"i\",3]]', 'kivra://app');"
                       "b.post('EV_f@1@-1', '[[\"i\",4]]', 'kivra://app');"
                       "b.post('EV_f@1@1', '[[\"q\",5]]', 'kivra://app');"
                       "b.post('EV_f@1@1', '[[\"i\",1.5]]', 'kivra://app');"
                       "b.post('EV_f@1@1', '[[\"i\",6],[\"l\",[[0]]]]', 'kivra://app');"
                       "b.post('EV_f@1@1', '{\"i\":7}', 'kivra://app');"
                       "b.post('EV_f@1@1', 'not json', 'kivra://app');"
                       "b.post('EV_f@1@1', '[[\"s\",\"forged origin\"]]', 'kivra://other');"
                       "b.post('EV_f@1@1', '[[\"s\",\"opaque origin\"]]', 'null');"
                       "b.post('EV_f@1@0', '[[\"s\",\"no frame\"]]', 'kivra://app');"
                       "b.post('EV_f@1@77', '[[\"s\",\"unknown frame\"]]', 'kivra://app');"
                       "b.post('EV_@1@1', '[[\"s\",\"empty name\"]]', 'KIVRA://App');"));
    CallRecorder::Call call;
    ASSERT_TRUE(recorder_.waitFor(QStringLiteral("l[s:empty name]"), &call));
    EXPECT_EQ(call.name, QString());
    ASSERT_TRUE(marker(page, QStringLiteral("after")));
    EXPECT_EQ(recorder_.count(), 2) << "only the well-formed, attributed message may run";
}
