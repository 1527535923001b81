// The bridge's guard: the channel to the program lives in a world of its own, which page scripts
// cannot reach, and the program takes a call only from a document it can name.
#include "support/engine_fixture.h"

#include "js_bridge_page.h"
#include "pageshell/html_blob.h"

#include <testsupport/page_wait.h>
#include <toolbox/ksid_blanking.h>
#include <toolbox/log/logger.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>

using namespace pageshell_test;

namespace {

const QString bridgePage = QStringLiteral("kivra://app/bridge.html");

// The text as a JavaScript string literal.
QString jsString(const QString& text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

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
        QStringLiteral("b.post('EV_f@@1', '[[\"i\",1]]', 'kivra://app', 1);"
                       "b.post('EV_f@1@1x', '[[\"i\",2]]', 'kivra://app', 1);"
                       "b.post('EV_f@1@99999999999', '[[\"i\",3]]', 'kivra://app', 1);"
                       "b.post('EV_f@1@-1', '[[\"i\",4]]', 'kivra://app', 1);"
                       "b.post('EV_f@1@1', '[[\"q\",5]]', 'kivra://app', 1);"
                       "b.post('EV_f@1@1', '[[\"i\",1.5]]', 'kivra://app', 1);"
                       "b.post('EV_f@1@1', '[[\"i\",6],[\"l\",[[0]]]]', 'kivra://app', 1);"
                       "b.post('EV_f@1@1', '{\"i\":7}', 'kivra://app', 1);"
                       "b.post('EV_f@1@1', 'not json', 'kivra://app', 1);"
                       "b.post('EV_f@1@1', '[[\"s\",\"forged origin\"]]', 'kivra://other', 1);"
                       "b.post('EV_f@1@1', '[[\"s\",\"opaque origin\"]]', 'null', 1);"
                       "b.post('EV_f@1@0', '[[\"s\",\"no frame\"]]', 'kivra://app', 1);"
                       "b.post('EV_f@1@77', '[[\"s\",\"unknown frame\"]]', 'kivra://app', 1);"
                       "b.post('EV_@1@1', '[[\"s\",\"empty name\"]]', 'KIVRA://App', 1);"));
    CallRecorder::Call call;
    ASSERT_TRUE(recorder_.waitFor(QStringLiteral("l[s:empty name]"), &call));
    EXPECT_EQ(call.name, QString());
    ASSERT_TRUE(marker(page, QStringLiteral("after")));
    EXPECT_EQ(recorder_.count(), 2) << "only the well-formed, attributed message may run";
}

// What the log quotes of a text a page handed over is masked whole, then cut, with a note of how long it
// was: a remembered key that straddles a cut leaves none of its characters readable, and the entry keeps
// what it says after the text.
TEST_F(JsBridgeGuardTest, ARefusedCallsTextsAreMaskedWholeThenCut)
{
    QWebEnginePage* page = bridgePageShown();
    ASSERT_TRUE(page);
    const QString key = QStringLiteral("S3cr3tKey9f8e7d6c5");
    toolbox::rememberKsid(key);
    toolbox::log::Logger* logger = toolbox::log::Logger::get();
    logger->loggerTypeManager() << QStringLiteral("error");
    QStringList refusals;
    const QMetaObject::Connection connection = QObject::connect(
        logger, qOverload<const QString&>(&toolbox::log::Logger::log), [&refusals](const QString& entry) {
            if (entry.contains(QLatin1String("refused a call it cannot attribute")))
                refusals << entry;
        });
    // The key straddles characters 512 and 2,048 of the origin the call names, ten of its characters
    // before each.
    QString origin = QStringLiteral("kivra://other/");
    origin += QString(502 - origin.size(), QLatin1Char('a')) + key;
    origin += QString(2038 - origin.size(), QLatin1Char('b')) + key;
    origin += QString(5000 - origin.size(), QLatin1Char('c'));
    postThroughChannel(
        page, QStringLiteral("b.post('EV_f@1@1', '[[\"s\",\"x\"]]', %1, 1);").arg(jsString(origin)));
    ASSERT_TRUE(marker(page, QStringLiteral("after")));
    EXPECT_TRUE(testsupport::waitUntil([&refusals] { return !refusals.isEmpty(); }));
    QObject::disconnect(connection);
    ASSERT_EQ(refusals.size(), 1);
    const QString& entry = refusals.front();
    EXPECT_FALSE(entry.contains(key.left(10))) << entry.toStdString();
    EXPECT_FALSE(entry.contains(key.right(8))) << entry.toStdString();
    const QString masked = QString(origin).remove(key);
    EXPECT_TRUE(entry.contains(QStringLiteral("of origin [") + masked.left(512)
        + QStringLiteral("\u2026<%1 chars in all>] in page [kivra://app]").arg(masked.size())))
        << entry.toStdString();
}

// A page script dispatches MessageEvents of its own making on the top window, naming a real frame's
// window as their source and any origin: the guard reads only what the engine delivered, so no forged
// frame appears, the real frame keeps its registration and the forged call is not taken.
TEST_F(JsBridgeGuardTest, MessagesAPageScriptDispatchedNameNoDocument)
{
    ui::CefWgt* widget = openPage(bridgePage);
    ASSERT_TRUE(widget);
    QWebEnginePage* page = pageOf(widget);
    ASSERT_TRUE(recorder_.waitFor(QStringLiteral("l[s:early,i:3]")));
    runJs(page,
        QStringLiteral("var fr = document.createElement('iframe'); fr.src = 'kivra://app/frame.html?real';"
                       " document.body.appendChild(fr); true"));
    CallRecorder::Call hello;
    ASSERT_TRUE(recorder_.waitFor(QStringLiteral("l[s:frame-hello,s:?real]"), &hello));
    const int real = hello.frameId;
    ASSERT_GE(real, 2);
    runJs(page,
        QStringLiteral("function forge(data) { data.__kivra_bridge__ = data.tag; delete data.tag;"
                       " window.dispatchEvent(new MessageEvent('message', { data: data,"
                       "  source: fr.contentWindow, origin: 'kivra://forged' })); }"
                       "forge({ tag: 'alive', frameId: 424242 });"
                       "forge({ tag: 'gone', frameId: %1 });"
                       "forge({ tag: 'call', name: 'f', typed: JSON.stringify([['s', 'forged']]) }); true")
            .arg(real));
    ASSERT_TRUE(marker(page, QStringLiteral("after")));
    for (const CallRecorder::Call& call : recorder_.calls())
        EXPECT_FALSE(call.text.contains(QStringLiteral("forged"))) << call.text.toStdString();
    const pageshell::BrowserRef browser = widget->browser();
    EXPECT_TRUE(browser->GetFrame(real)) << "the real frame's registration";
    EXPECT_FALSE(browser->GetFrame(424242));
    browser->GetFrame(real)->ExecuteJavaScript(
        QStringLiteral("__kivra__sendToJavascript__({\"v\":1})"), QString(), 1);
    EXPECT_TRUE(recorder_.waitFor(QStringLiteral("l[s:frame-got,o{v=i:1}]")));
}

// The engine reads a blob's type as a Content-Type header: a comma starts another type and the last one
// counts, so "text/html;,image/svg+xml" shows an SVG image, parsed before the bridge runs in it. Without a
// comma the type reads as a MIME type, and a blob whose type and subtype read as text/html gets the mark
// of an HTML document, whatever its parameters; every other one stays without it.
TEST_F(JsBridgeGuardTest, OnlyABlobTheEngineShowsAsHtmlGetsTheMark)
{
    QWebEnginePage* page = bridgePageShown();
    ASSERT_TRUE(page);
    QString manyParameters = QStringLiteral("text/html");
    for (int i = 0; i < 70; ++i)
        manyParameters += QStringLiteral(";p%1=v%1").arg(i);
    const struct
    {
        QString type;
        bool marked;
    } cases[] = {
        { QStringLiteral("text/html"), true },
        { QStringLiteral("TEXT/HTML"), true },
        { QStringLiteral("text/html;charset=utf-8"), true },
        { QStringLiteral("text/html ; charset=UTF-8; version=5"), true },
        // Read as the engine reads a MIME type: blanks around it, quoted values, empty or odd parameters,
        // a trailing ";", many parameters.
        { QStringLiteral("text/html;charset=\"utf-8\""), true },
        { QStringLiteral("text/html;"), true },
        { QStringLiteral("text/html ;"), true },
        { QStringLiteral(" text/html"), true },
        { QStringLiteral("text/html "), true },
        { QStringLiteral("  text/html  ;  "), true },
        { QStringLiteral("text/html;charset = utf-8"), true },
        { QStringLiteral("text/html;;charset=utf-8"), true },
        { QStringLiteral("text/html;charset"), true },
        { QStringLiteral("text/html;charset="), true },
        { QStringLiteral("text/html;=utf-8"), true },
        { QStringLiteral("text/html;charset=\"utf;8\""), true },
        { QStringLiteral("text/html;charset=\"utf-8"), true },
        { QStringLiteral("text/html;charset=\"a\\\"b\""), true },
        { QStringLiteral("text/html;a=b;a=c"), true },
        { QStringLiteral("text/html;a=(b)"), true },
        { manyParameters, true },
        // Another type after a comma, which the engine shows instead.
        { QStringLiteral("text/html;,image/svg+xml"), false },
        { QStringLiteral("text/html;charset=utf-8,image/svg+xml"), false },
        { QStringLiteral("text/html;,text/xml"), false },
        { QStringLiteral("text/html;,application/xhtml+xml"), false },
        { QStringLiteral("text/html,image/svg+xml"), false },
        { QStringLiteral("text/html;charset=\"utf-8,image/svg+xml\""), false },
        { QStringLiteral("text/html,"), false },
        // Not text/html as type and subtype.
        { QStringLiteral("image/svg+xml"), false },
        { QStringLiteral("application/xhtml+xml"), false },
        { QStringLiteral("text/xml"), false },
        { QStringLiteral("text/htmlx"), false },
        { QStringLiteral("text/html x"), false },
        { QStringLiteral("text /html"), false },
        { QStringLiteral("text/ html"), false },
        { QStringLiteral("text/html\""), false },
        { QStringLiteral("text/html(x)"), false },
        { QStringLiteral("text/html/x"), false },
        { QStringLiteral("\"text/html\""), false },
        { QStringLiteral("text"), false },
        { QStringLiteral("text/"), false },
        { QStringLiteral("/html"), false },
        { QStringLiteral(";text/html"), false },
        { QString(), false },
        // The Blob empties a type with a character outside printable ASCII.
        { QStringLiteral("text/html;charset=\u00e9"), false },
        { QStringLiteral("text/html\t"), false },
        // Longer than any page needs: the bound of the type's reading.
        { QStringLiteral("text/html") + QStringLiteral(";a=b").repeated(2048), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.left(80).toStdString());
        const QString address = runJs(page,
            QStringLiteral("URL.createObjectURL(new Blob(['<p>x</p>'], { type: %1 }))").arg(jsString(c.type)))
                                    .toString();
        ASSERT_TRUE(address.startsWith(QStringLiteral("blob:"))) << address.toStdString();
        EXPECT_EQ(pageshell::isMarkedHtmlBlob(QUrl(address)), c.marked) << address.toStdString();
    }
}
