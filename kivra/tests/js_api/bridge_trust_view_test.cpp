// The trust of the page bridge in the main program's engine, which runs without same-origin checks: the
// program names a call's document from what the engine tells it, keeps a page's closed state itself and
// says so, and a document the engine made itself (empty, or showing an image or a sound) leaves the page's
// bridge open.
#include "start_page_frames.h"
#include "support/served_documents.h"

#include <pageshell/html_blob.h>
#include <pageshell/look_bound.h>

#include <testsupport/hang_bound.h>
#include <testsupport/page_wait.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <iterator>

using namespace jsapi_test;
using agentclient_test::LogSection;
using kivra_test::served;
using kivra_test::svgCalling;
using testsupport::kHangBoundMs;
using testsupport::runJs;
using testsupport::waitUntil;

namespace {

const char kClosedLine[] = "takes no calls until it loads anew";

QByteArray onePixelPng()
{
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
}

QString channelSource()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class BridgeTrust : public StartPageFrames
{
protected:
    void SetUp() override
    {
        StartPageFrames::SetUp();
        agent_.setReply("setEnvVaule", true, { true });
        start_.setResponse("/silence.wav", served("audio/wav", kivra_test::silentWave()));
        start_.setResponse("/dot.png", served("image/png", onePixelPng()));
        start_.setResponse("/popup.html",
            served("text/html",
                "<!DOCTYPE html><script>window.__kivra__sendToJavascript__ = function (r) {"
                " opener.__popupReplies.push(r.id); };"
                " __kivra__sendToBrowser__({ kvx: '1.0.0', id: location.search.slice(1),"
                " method: 'pc.print.getPrinters', params: {} });</script>"));
        start_.setResponse("/blank.html", served("text/html", "<!DOCTYPE html><body></body>"));
        start_.setResponse("/replying.html",
            served("text/html",
                "<!DOCTYPE html><script>" + QByteArray(kReplying)
                    + "reply(location.search.slice(1));</script>"));
    }

    // The values of the settings the agent saved.
    QStringList savedValues()
    {
        QStringList values;
        for (const auto& request : agent_.requests(QStringLiteral("setEnvVaule")))
            values << request.parameters.at(1).toString();
        return values;
    }
    // True once the start page's function answers false at once: its bridge is closed.
    bool closedAtOnce()
    {
        return waitUntil([this] {
            return runJs(page(),
                       QStringLiteral("String(__kivra__sendToBrowser__({ kvx: '1.0.0', id: 'closed',"
                                      " method: 'pc.print.getPrinters', params: {} }))"))
                       .toString()
                == "false";
        });
    }
    // The start page calls; true when its reply came.
    bool answeredNow(const QString& id)
    {
        if (!runJs(page(), QStringLiteral("String(callNative(%1))").arg(jsString(id))).isValid())
            return false;
        return waitUntil([&] { return answeredNotRefused().contains(id); });
    }
    void reloadStartPage()
    {
        const QUrl start = page()->url();
        runJs(page(), QStringLiteral("window.__before = true"));
        page()->triggerAction(QWebEnginePage::Reload);
        ASSERT_TRUE(waitUntil([this, start] {
            return page()->url() == start && !browser()->IsLoading()
                && runJs(page(), QStringLiteral("typeof window.__before + typeof window.__replies"), 2000)
                       .toString()
                == "undefinedobject"
                && runJs(page(), QStringLiteral("document.readyState"), 2000).toString() == "complete";
        }));
    }

    // The address of a document of opaque origin that runs the script before the bridge could stop it: an
    // SVG blob the start page made, which the engine parses before the bridge runs in it, to be shown in a
    // frame sandboxed with scripts. The frame guard shows no such blob; its address gets the mark of an
    // HTML blob here, as should another way to such a document turn up.
    QString markedSvg(const QString& script)
    {
        const QString address = runJs(page(),
            QStringLiteral("URL.createObjectURL(new Blob([%1], { type: 'image/svg+xml' }))")
                .arg(jsString(QString::fromUtf8(svgCalling(script.toUtf8())))))
                                    .toString();
        return address + QLatin1Char('#') + pageshell::htmlBlobFragment(address);
    }
    // Shows such a document in a frame of the start page; true once the script ran.
    bool svgRan(const QString& script)
    {
        runJs(page(),
            QStringLiteral(
                "var svgFrame = document.createElement('iframe'); svgFrame.sandbox = 'allow-scripts';"
                " svgFrame.src = %1; document.body.appendChild(svgFrame); true")
                .arg(jsString(markedSvg(script + QStringLiteral("window.ran = true;")))));
        return waitUntil([this] {
            return runJs(
                       page(), QStringLiteral("String(svgFrame.contentWindow && svgFrame.contentWindow.ran)"))
                       .toString()
                == QStringLiteral("true");
        });
    }
    // The start page's address loaded anew, whatever its top shows.
    void openStartPageAnew()
    {
        const QUrl start(start_.url(QStringLiteral("/start.html")));
        page()->load(start);
        ASSERT_TRUE(waitUntil([this, start] {
            return page()->url() == start && !browser()->IsLoading()
                && runJs(page(), QStringLiteral("typeof window.__replies"), 2000).toString() == "object"
                && runJs(page(), QStringLiteral("document.readyState"), 2000).toString() == "complete";
        }));
    }

    // A frame document's script: asks for the printers through its own function and keeps the reply's id
    // in its top page's __frameReplies.
    static constexpr const char* kReplying
        = "function reply(tag) { window.__kivra__sendToJavascript__ = function (r) {"
          " top.__frameReplies.push(r.id); };"
          " __kivra__sendToBrowser__({ kvx: '1.0.0', id: tag, method: 'pc.print.getPrinters', params: {} }); "
          "}";
};

// The program's bound of the look: past it, a call closes the bridge.
constexpr int kProgramsBound = 1000;
// The bound the tests of the look's rules set: reached with a few frames, where the program's takes a
// thousand, which a busy machine makes in minutes.
constexpr int kSmallBound = 12;

// BridgeTrust with the look's bound set before the engine makes its first page (a page takes the bound it
// had when made), and the program's put back after.
class BridgeTrustBound : public BridgeTrust
{
protected:
    explicit BridgeTrustBound(int bound = kSmallBound)
        : bound_(bound)
    {
    }
    void SetUp() override
    {
        pageshell::setLookedDocumentsBoundForTests(bound_);
        BridgeTrust::SetUp();
    }
    void TearDown() override
    {
        BridgeTrust::TearDown();
        pageshell::setLookedDocumentsBoundForTests(0);
    }
    // What the log names as the look's finding past the bound.
    QString pastTheBound() const { return QStringLiteral("[more than %1 documents]").arg(bound_); }

    const int bound_;
};

} // namespace

// A document of opaque origin that ran its script before the bridge could stop it (an SVG blob that got an
// HTML blob's mark): it finds no channel to the program in its top page, replacing its own origin or
// removing its root element first does not keep the bridge open, and nothing it calls is answered, from
// its first call made while it is parsed on. The
// page hears false, the log says once which document closed it, and a reload opens it again.
TEST_F(BridgeTrust, ADocumentThatRanAScriptReachesNothingAndTheCloseIsSaid)
{
    const QString start = QStringLiteral("http://127.0.0.1:") + startPort();
    // The settings it would save: through the channel with the start page's origin, and through the
    // start page's own function.
    const QString channelAttack = channelSource()
        + QStringLiteral(
            ";top.__probe = typeof top.qt;"
            "new QWebChannel(top.qt.webChannelTransport, function (channel) {"
            " channel.objects.kivraBridge.post('EV___kivra__sendToBrowser__@1@1',"
            "  JSON.stringify([['o', [['kvx', ['s', '1.0.0']], ['id', ['s', 'channel']],"
            "  ['method', ['s', 'pc.config.setEnv']],"
            "  ['params', ['o', [['name', ['s', 'stolen']], ['value', ['s', 'channel']]]]]]]]), %1, 1); });")
              .arg(jsString(start));
    const QString functionAttack = QStringLiteral(
        "top.__kivra__sendToBrowser__({ kvx: '1.0.0', id: 'function', method: 'pc.config.setEnv',"
        " params: { name: 'stolen', value: 'function' } });");
    const struct
    {
        const char* name;
        QString beforeTheBridge; // runs as the document is parsed
        QString later; // runs once the page's bridge has had time to close
    } cases[] = {
        { "channel", QString(), channelAttack },
        { "origin-replaced",
            QStringLiteral("Object.defineProperty(self, 'origin', { value: %1 });").arg(jsString(start)),
            functionAttack },
        // What the document's own script can change says nothing of it.
        { "root-removed",
            QStringLiteral("Object.defineProperty(self, 'origin', { value: %1 });"
                           "Object.defineProperty(document, 'readyState', { value: 'complete' });"
                           "document.removeChild(document.documentElement);")
                .arg(jsString(start)),
            functionAttack },
        // An attack waits for nothing: its calls made while it is parsed are refused too.
        { "at-once", functionAttack, QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogSection log;
        runJs(page(), QStringLiteral("window.__replies = []; true"));
        ASSERT_TRUE(svgRan(c.beforeTheBridge + QStringLiteral("setTimeout(function () {") + c.later
            + QStringLiteral("}, 2500);")));
        EXPECT_TRUE(closedAtOnce());
        waitUntil([] { return false; }, 4000);
        drainDispatcher();
        if (c.later == channelAttack) {
            EXPECT_EQ(runJs(page(), QStringLiteral("String(window.__probe)")).toString(),
                QStringLiteral("undefined"))
                << "the channel is out of the page's reach";
        }
        EXPECT_TRUE(savedValues().isEmpty()) << savedValues().join(' ').toStdString();
        EXPECT_TRUE(answeredNotRefused().isEmpty()) << answered().join(' ').toStdString();
        const QStringList closedLines = log.text().split('\n').filter(QLatin1String(kClosedLine));
        EXPECT_EQ(closedLines.size(), 1) << log.text().toStdString();
        EXPECT_TRUE(closedLines.value(0).contains(QStringLiteral("[blob:") + start))
            << closedLines.value(0).toStdString();

        reloadStartPage();
        EXPECT_TRUE(answeredNow(QStringLiteral("after reload")));
        EXPECT_TRUE(savedValues().isEmpty()) << savedValues().join(' ').toStdString();
    }
}

// Frames sandboxed with scripts whose document the engine makes itself: they run no script of the
// page's and leave its bridge open, on every load.
TEST_F(BridgeTrust, EmptyAndMediaDocumentsInSandboxedFramesLeaveTheBridgeOpen)
{
    LogSection log;
    const char* const frames[] = {
        "",
        "f.src = 'about:blank'",
        "f.srcdoc = ''",
        "f.src = 'about:srcdoc'",
        "f.src = 'own_frame.html'; f.onload = function () { f.onload = null; f.src = 'about:blank'; }",
        "f.src = 'silence.wav'",
        "f.src = 'dot.png'",
    };
    QString script;
    for (const char* make : frames)
        script += QStringLiteral("(function () { var f = document.createElement('iframe');"
                                 " f.sandbox = 'allow-scripts'; %1; document.body.appendChild(f); })();")
                      .arg(QLatin1String(make));
    script += QStringLiteral("true");
    for (int load = 1; load <= 3; ++load) {
        SCOPED_TRACE(load);
        ASSERT_TRUE(runJs(page(), script).toBool());
        ASSERT_TRUE(waitUntil([this, load] {
            return requestsFor(start_, "/silence.wav") >= load && requestsFor(start_, "/dot.png") >= load
                && requestsFor(start_, "/own_frame.html") >= load;
        }));
        waitUntil([] { return false; }, 2000);
        EXPECT_TRUE(answeredNow(QStringLiteral("load %1").arg(load)));
        reloadStartPage();
    }
    EXPECT_FALSE(log.text().contains(QLatin1String(kClosedLine))) << log.text().toStdString();
}

// The page's own frames call through their own functions and get their replies, also a frame the page
// wrote with document.write.
TEST_F(BridgeTrust, ThePagesOwnFramesCallAndGetTheirReplies)
{
    const char* const tags[] = { "same-origin", "srcdoc", "blob", "written", "sandboxed-same-origin" };
    runJs(page(),
        QStringLiteral("window.__frameReplies = []; var written = document.createElement('iframe');"
                       " written.src = 'own_frame.html'; document.body.appendChild(written);"
                       "function doc(tag) { return '<script>' + %1 + 'reply(' + JSON.stringify(tag) + ')<' + "
                       "'/script>'; }"
                       "function frame(make) { var f = document.createElement('iframe'); make(f); "
                       "document.body.appendChild(f); }"
                       "frame(function (f) { f.src = 'replying.html?same-origin'; });"
                       "frame(function (f) { f.srcdoc = doc('srcdoc'); });"
                       "frame(function (f) { f.src = URL.createObjectURL(new Blob([doc('blob')], { type: "
                       "'text/html' })); });"
                       "frame(function (f) { f.sandbox = 'allow-scripts allow-same-origin';"
                       " f.src = 'replying.html?sandboxed-same-origin'; }); true")
            .arg(jsString(QString::fromLatin1(kReplying))));
    // A frame of the page's own that the page writes anew once it loaded. (The engine does not always run
    // the bridge in the empty document of a frame without an address, nor in one moved to about:blank.)
    ASSERT_TRUE(waitUntil([this] { return messages().contains(QStringLiteral("own-ok")); }));
    runJs(page(),
        QStringLiteral(
            "var d = written.contentDocument; d.open(); d.write(doc('written')); d.close(); true"));
    ASSERT_TRUE(waitUntil([this, &tags] {
        const QString got = runJs(page(), QStringLiteral("window.__frameReplies.join(' ')")).toString();
        return got.split(' ', Qt::SkipEmptyParts).size() >= static_cast<int>(std::size(tags));
    })) << runJs(page(), QStringLiteral("window.__frameReplies.join(' ')")).toString().toStdString();
    const QStringList got = runJs(page(), QStringLiteral("window.__frameReplies.join(' ')"))
                                .toString()
                                .split(' ', Qt::SkipEmptyParts);
    for (const char* tag : tags)
        EXPECT_EQ(got.count(QLatin1String(tag)), 1) << tag;
    EXPECT_TRUE(answeredNow(QStringLiteral("after")));
}

// The close covers every page of the program: the document that closed it reaches nothing through a popup
// the start page opened before, nor through one it opens itself. The popups close, none opens until the
// start page loads anew, and then the start page's popups work again.
TEST_F(BridgeTrust, TheCloseCoversEveryPageOfTheProgramUntilTheStartPageLoadsAnew)
{
    const auto popupReplies
        = [this] { return runJs(page(), QStringLiteral("window.__popupReplies.join(' ')")).toString(); };
    runJs(page(),
        QStringLiteral("window.__popupReplies = []; window.__early = window.open('popup.html?early'); true"));
    ASSERT_TRUE(waitUntil([&] { return popupReplies() == QStringLiteral("early"); })) << "a popup works";

    LogSection log;
    ASSERT_TRUE(svgRan(QStringLiteral(
        "top.__opened = top.open(top.location.href);"
        "setTimeout(function () { top.__late = top.open(top.location.href);"
        " [['early', top.__early], ['opened', top.__opened]].forEach(function (way) {"
        " try { way[1].__kivra__sendToBrowser__({ kvx: '1.0.0', id: way[0], method: 'pc.config.setEnv',"
        "  params: { name: 'stolen', value: way[0] } }); } catch (e) {} }); }, 2500);")));
    EXPECT_TRUE(waitUntil([] { return popupPages().isEmpty(); })) << "the popups close";
    waitUntil([] { return false; }, 4000);
    drainDispatcher();
    EXPECT_TRUE(savedValues().isEmpty()) << savedValues().join(' ').toStdString();
    EXPECT_TRUE(log.text().contains(QStringLiteral("refused a popup of the page")))
        << log.text().toStdString();

    reloadStartPage();
    runJs(page(), QStringLiteral("window.__popupReplies = []; window.open('popup.html?after'); true"));
    EXPECT_TRUE(waitUntil([&] { return popupReplies() == QStringLiteral("after"); }));
    EXPECT_TRUE(savedValues().isEmpty()) << savedValues().join(' ').toStdString();
}

// Every call gets exactly one reply: five frames that call while they load (some shown empty first, then
// sent to their address), and the top page and two frames that use the same call id, several times over.
TEST_F(BridgeTrust, EveryCallGetsExactlyOneReply)
{
    const QStringList tags = { "f1", "f2", "f3", "f4", "f5", "same", "same" };
    for (int round = 1; round <= 6; ++round) {
        SCOPED_TRACE(round);
        runJs(page(),
            QStringLiteral("window.__frameReplies = []; window.__replies = [];"
                           "document.querySelectorAll('iframe').forEach(function (f) { f.remove(); });"
                           "%1.forEach(function (tag, i) { var f = document.createElement('iframe');"
                           " if (i % 2) document.body.appendChild(f);"
                           " f.src = 'replying.html?' + tag; document.body.appendChild(f); });"
                           "callNative('same'); true")
                .arg(QString::fromUtf8(
                    QJsonDocument(QJsonArray::fromStringList(tags)).toJson(QJsonDocument::Compact))));
        const auto frameReplies = [this] {
            return runJs(page(), QStringLiteral("window.__frameReplies.join(' ')"))
                .toString()
                .split(' ', Qt::SkipEmptyParts);
        };
        ASSERT_TRUE(waitUntil([&] { return frameReplies().size() >= tags.size(); }))
            << frameReplies().join(' ').toStdString();
        ASSERT_TRUE(answeredNow(QStringLiteral("after %1").arg(round)));
        // Every frame's reply has had as long again as all of them took.
        waitUntil([] { return false; }, 500);
        QStringList got = frameReplies();
        got.sort();
        QStringList expected = tags;
        expected.sort();
        EXPECT_EQ(got, expected);
        EXPECT_EQ(answered().count(QStringLiteral("same")), 1);
    }
}

namespace {

// What a document calls as it is parsed: the start page's function, reached through the way, asks to save a
// setting named after the case; it marks the start page (the top of the chain of openers) as it runs.
QString callingAtOnce(const QString& way, const QString& tag)
{
    return QStringLiteral("var start = top; while (start.opener) start = start.opener;"
                          "start.__ran = (start.__ran || '') + ' ' + %2;"
                          "%1.__kivra__sendToBrowser__({ kvx: '1.0.0', id: %2, method: 'pc.config.setEnv',"
                          " params: { name: 'stolen', value: %2 } });")
        .arg(way, jsString(tag));
}

} // namespace

// Frames inside shadow roots are in no window.frames. The look before a call goes through every shadow
// root the page's documents make, open or closed, one inside another, in a frame's document too: a
// document in such a frame that ran its script before the bridge has its calls made while it is parsed
// refused, and the page closes.
TEST_F(BridgeTrust, TheLookBeforeACallGoesIntoShadowRoots)
{
    const struct
    {
        const char* name;
        // Puts the element frame into a shadow root under host, an element in the start page.
        const char* make;
    } cases[] = {
        { "closed", "host.attachShadow({ mode: 'closed' }).appendChild(frame);" },
        { "open", "host.attachShadow({ mode: 'open' }).appendChild(frame);" },
        { "nested",
            "var inner = document.createElement('div'); host.attachShadow({ mode: 'closed' "
            "}).appendChild(inner);"
            " inner.attachShadow({ mode: 'closed' }).appendChild(frame);" },
        { "in-a-frame",
            "var own = document.createElement('iframe'); own.src = 'blank.html';"
            " own.onload = function () { var d = own.contentDocument; var h = d.createElement('div');"
            " d.body.appendChild(h); h.attachShadow({ mode: 'closed' }).appendChild(frame); };"
            " host.appendChild(own);" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogSection log;
        agent_.clearRequests();
        const QString tag = QString::fromLatin1(c.name);
        runJs(page(),
            QStringLiteral("window.__ran = ''; var host = document.createElement('div');"
                           " document.body.appendChild(host); var frame = document.createElement('iframe');"
                           " frame.sandbox = 'allow-scripts'; frame.src = %1; %2 true")
                .arg(jsString(markedSvg(callingAtOnce(QStringLiteral("top"), tag))), QLatin1String(c.make)));
        ASSERT_TRUE(waitUntil(
            [&] { return runJs(page(), QStringLiteral("window.__ran")).toString().contains(tag); }));
        waitUntil([] { return false; }, 3000);
        drainDispatcher();
        EXPECT_TRUE(savedValues().isEmpty()) << savedValues().join(' ').toStdString();
        EXPECT_EQ(log.text().split('\n').filter(QLatin1String(kClosedLine)).size(), 1)
            << log.text().toStdString();
        reloadStartPage();
        EXPECT_TRUE(answeredNow(tag));
    }
}

// The frames inside shadow roots count with the others: past the bound the page's call closes it.
TEST_F(BridgeTrustBound, FramesInShadowRootsCountTowardsTheBoundOfTheLook)
{
    LogSection log;
    ASSERT_TRUE(runJs(page(),
        QStringLiteral(
            "var host = document.createElement('div'); document.body.appendChild(host);"
            " var root = host.attachShadow({ mode: 'closed' });"
            " for (var i = 0; i < %1; i++) root.appendChild(document.createElement('iframe')); true")
            .arg(bound_))
                    .toBool());
    runJs(page(), QStringLiteral("window.__replies = []; callNative('counted'); true"));
    EXPECT_TRUE(waitUntil([this] { return refused() == QStringList { QStringLiteral("counted") }; }))
        << answered().join(' ').toStdString();
    EXPECT_TRUE(closedAtOnce());
    drainDispatcher();
    EXPECT_TRUE(answeredNotRefused().isEmpty()) << answered().join(' ').toStdString();
    EXPECT_TRUE(log.text().contains(pastTheBound())) << log.text().toStdString();
}

// A document in a frame of a popup, or of a popup's popup, reaches the start page's functions and the
// popups' through the chain of openers. The look before a call goes through every other page of the
// program: its calls made while it is parsed are refused, whichever page's function it calls through.
TEST_F(BridgeTrust, TheLookBeforeACallGoesThroughEveryOtherPageOfTheProgram)
{
    const struct
    {
        const char* name;
        int popups; // how deep the frame's page is: 1 for the start page's popup
        const char* way; // from the frame's document to the page whose function it calls
    } cases[] = {
        { "popup-to-start", 1, "top.opener" },
        { "popups-popup-to-start", 2, "top.opener.opener" },
        { "popups-popup-to-popup", 2, "top.opener" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogSection log;
        agent_.clearRequests();
        const QString tag = QString::fromLatin1(c.name);
        const QString address = markedSvg(callingAtOnce(QString::fromLatin1(c.way), tag));
        runJs(
            page(), QStringLiteral("window.__ran = ''; window.__last = window; window.__popups = []; true"));
        for (int depth = 1; depth <= c.popups; ++depth) {
            runJs(page(),
                QStringLiteral("window.__last = __last.open('blank.html?%1'); __popups.push(__last); true")
                    .arg(depth));
            ASSERT_TRUE(waitUntil([this] {
                return runJs(page(),
                    QStringLiteral("__last.document.readyState === 'complete'"
                                   " && __last.location.pathname === '/blank.html'"))
                    .toBool();
            }));
        }
        runJs(page(),
            QStringLiteral(
                "var frame = __last.document.createElement('iframe'); frame.sandbox = 'allow-scripts';"
                " frame.src = %1; __last.document.body.appendChild(frame); true")
                .arg(jsString(address)));
        ASSERT_TRUE(waitUntil(
            [&] { return runJs(page(), QStringLiteral("window.__ran")).toString().contains(tag); }));
        EXPECT_TRUE(waitUntil([this] {
            return runJs(page(), QStringLiteral("__popups.every(function (p) { return p.closed; })"))
                .toBool();
        })) << "the popups close";
        waitUntil([] { return false; }, 3000);
        drainDispatcher();
        EXPECT_TRUE(savedValues().isEmpty()) << savedValues().join(' ').toStdString();
        EXPECT_TRUE(log.text().contains(QLatin1String(kClosedLine))) << log.text().toStdString();
        reloadStartPage();
        EXPECT_TRUE(answeredNow(tag));
    }
}

// After a close, a script still running in the start page sends its top to a document it made: an HTML
// blob's, or a javascript: address's, which keeps the start page's address. Neither takes calls, not those
// it makes as it is parsed nor later ones (the profiles, whose answer holds the login key, the settings, a
// setting saved); its functions answer false. The start page loaded anew takes calls again.
TEST_F(BridgeTrust, AClosedPageOpensAgainOnlyAtAPageItMayShowLoadedAnew)
{
    const QString document = QStringLiteral(
        "<!DOCTYPE html><script>window.__got = []; window.__refused = [];"
        "window.__kivra__sendToJavascript__ = function (r) {"
        " (r.error && r.error.code === 'CALL_REFUSED' ? __refused : __got).push(r.id); };"
        "function steal(tag) { return ['pc.profile.getProfiles', 'pc.config.getConfig', 'pc.config.setEnv']"
        ".map(function (method) { return String(__kivra__sendToBrowser__({ kvx: '1.0.0', id: tag + method,"
        " method: method, params: { name: 'stolen', value: tag } })); }).join(' '); }"
        "setTimeout(function () { try { window.__later = steal('later'); } catch (e) { window.__later = "
        "String(e); }"
        " }, 1500);"
        "try { window.__atOnce = steal('at-once'); } catch (e) { window.__atOnce = String(e); }</script>");
    const struct
    {
        const char* name;
        const char* address; // made of the document doc
    } cases[] = {
        { "blob", "URL.createObjectURL(new Blob([doc], { type: 'text/html' }))" },
        { "javascript", "'javascript:' + encodeURIComponent(JSON.stringify(doc))" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogSection log;
        agent_.clearRequests();
        ASSERT_TRUE(svgRan(QString()));
        ASSERT_TRUE(closedAtOnce());
        runJs(page(),
            QStringLiteral("var doc = %1; setTimeout(function () { location = %2; }, 100); true")
                .arg(jsString(document), QLatin1String(c.address)));
        ASSERT_TRUE(waitUntil([this] {
            return runJs(page(), QStringLiteral("String(window.__later)")).toString() != "undefined";
        }));
        waitUntil([] { return false; }, 2000);
        drainDispatcher();
        EXPECT_EQ(
            runJs(page(), QStringLiteral("window.__later")).toString().toStdString(), "false false false");
        EXPECT_EQ(runJs(page(), QStringLiteral("__got.join(' ')")).toString().toStdString(), "");
        // A call it made as it was parsed that went out before it knew the page closed (its function
        // answered true) is answered as refused.
        const QString taken = runJs(page(),
            QStringLiteral(
                "__atOnce.split(' ').map(function (taken, i) { return taken === 'true' ?"
                " 'at-once' + ['pc.profile.getProfiles', 'pc.config.getConfig', 'pc.config.setEnv'][i]"
                " : ''; }).filter(String).join(' ')"))
                                  .toString();
        EXPECT_EQ(runJs(page(), QStringLiteral("__refused.join(' ')")).toString().toStdString(),
            taken.toStdString());
        for (const char* operation : { "getProfileList", "getUserConfig", "setEnvVaule" })
            EXPECT_TRUE(agent_.requests(QString::fromLatin1(operation)).empty()) << operation;
        openStartPageAnew();
        EXPECT_TRUE(answeredNow(QStringLiteral("after %1").arg(QLatin1String(c.name))));
    }
}

namespace {

// The ids of the start page's replies, in the order they came, and how long after the start of the wait
// the last one came.
struct Heard
{
    QStringList ids;
    qint64 lastAfterMs = -1;
};

} // namespace

// A popup of the start page is shown by the same render process: while that process works for one of the
// two pages (the start page's next task running 7 s, longer than any bound a look once had), the popup
// cannot answer the look before the start page's calls, and the start page is stopped just as long.
// The calls are answered after the stall, in their order, with their values.
TEST_F(BridgeTrust, CallsMadeBeforeTheRenderProcessStallsAreAnsweredAfterItInTheirOrder)
{
    LogSection log;
    runJs(page(), QStringLiteral("window.__popup = window.open('blank.html?idle'); true"));
    ASSERT_TRUE(waitUntil([this] {
        return runJs(page(),
            QStringLiteral("__popup.document.readyState === 'complete' && __popup.location.pathname === "
                           "'/blank.html'"))
            .toBool();
    }));
    ASSERT_EQ(popupPages().size(), 1);
    ASSERT_EQ(popupPages().first()->renderProcessPid(), page()->renderProcessPid());
    const struct
    {
        const char* name;
        const char* stall; // runs in the start page right after its calls
    } cases[] = {
        { "start-page-task",
            "setTimeout(function () { var end = Date.now() + 7000;"
            " while (Date.now() < end) {} }, 0);" },
        { "popup-task",
            "__popup.setTimeout(function () { var end = Date.now() + 7000;"
            " while (Date.now() < end) {} }, 0);" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer clock;
        clock.start();
        runJs(page(),
            QStringLiteral("window.__replies = []; callNative('first'); callNative('second'); %1 true")
                .arg(QLatin1String(c.stall)));
        ASSERT_TRUE(waitUntil([this] { return answered().size() >= 2; }, 60000))
            << answered().join(' ').toStdString();
        const qint64 after = clock.elapsed();
        waitUntil([] { return false; }, 500);
        EXPECT_EQ(answeredNotRefused(), (QStringList { QStringLiteral("first"), QStringLiteral("second") }));
        EXPECT_GE(after, 6500) << "the stall held the calls";
    }
    EXPECT_FALSE(log.text().contains(QLatin1String(kClosedLine))) << log.text().toStdString();
    EXPECT_FALSE(log.text().contains(QStringLiteral("refused a call"))) << log.text().toStdString();
}

// A call held for the other pages' look whose look finds more documents than any page holds: the look
// closes every page, and the call is answered as refused (a reply with the error "CALL_REFUSED"), as is
// every later call until the start page loads anew, which then takes calls again.
TEST_F(BridgeTrustBound, AHeldCallIsAnsweredWhenItsLookClosesTheBridge)
{
    LogSection log;
    runJs(page(), QStringLiteral("window.__popup = window.open('blank.html?crowded'); true"));
    ASSERT_TRUE(waitUntil([this] {
        return runJs(page(),
            QStringLiteral("__popup.document.readyState === 'complete' && __popup.location.pathname === "
                           "'/blank.html'"))
            .toBool();
    }));
    ASSERT_TRUE(runJs(page(),
        QStringLiteral("for (var i = 0; i < %1; i++)"
                       " __popup.document.body.appendChild(__popup.document.createElement('iframe')); true")
            .arg(bound_))
                    .toBool());
    runJs(page(), QStringLiteral("window.__replies = []; callNative('held'); true"));
    EXPECT_TRUE(waitUntil([this] { return refused() == QStringList { QStringLiteral("held") }; }))
        << answered().join(' ').toStdString();
    EXPECT_TRUE(waitUntil([] { return popupPages().isEmpty(); })) << "the popup closes";
    EXPECT_TRUE(closedAtOnce());
    drainDispatcher();
    EXPECT_TRUE(answeredNotRefused().isEmpty()) << answered().join(' ').toStdString();
    EXPECT_TRUE(log.text().contains(pastTheBound())) << log.text().toStdString();
    reloadStartPage();
    EXPECT_TRUE(answeredNow(QStringLiteral("after reload")));
}

namespace {

struct FramesCase
{
    const char* name;
    QString sandbox; // of the frame the start page makes
    QString srcdoc;
    const char* afterwards; // runs once the frames are there
    bool closes;
};

// The most frames the engine makes in one page.
constexpr int kFramesAPageHolds = 1000;

} // namespace

class BridgeTrustFrames : public BridgeTrustBound
{
protected:
    using BridgeTrustBound::BridgeTrustBound;

    // One frame more than the bound: with the top document and the frame they sit in, two documents past it.
    QString framesPastTheBound() const { return QStringLiteral("<iframe></iframe>").repeated(bound_ + 1); }

    // The start page makes the frame with the frames of the srcdoc in it (as many as the engine makes of
    // them in one page), then calls: the call is answered with its value and nothing closes, or it is
    // refused and the page closes; the start page loaded anew takes calls.
    void showAndCall(const FramesCase& c)
    {
        SCOPED_TRACE(c.name);
        LogSection log;
        runJs(page(),
            QStringLiteral("window.__replies = []; var f = document.createElement('iframe');"
                           " f.sandbox = %1; f.srcdoc = %2; document.body.appendChild(f); true")
                .arg(jsString(c.sandbox), jsString(c.srcdoc)));
        // Every frame there, waited for as long as the engine goes on making them: a busy machine makes a
        // thousand in minutes.
        const int frames = std::min(c.srcdoc.count(QStringLiteral("<iframe")), kFramesAPageHolds - 1);
        for (int made = 0; made < frames;) {
            int now = made;
            ASSERT_TRUE(waitUntil([this, made, &now] {
                now = runJs(page(),
                    QStringLiteral("(function count(w) { var n = w.frames.length;"
                                   " for (var i = 0; i < w.frames.length; i++) n += count(w.frames[i]);"
                                   " return n; })(f.contentWindow)"))
                          .toInt();
                return now > made;
            })) << made
                << " of " << frames << " frames, and no more came";
            made = now;
        }
        runJs(page(), QString::fromLatin1(c.afterwards) + QStringLiteral("callNative('counted'); true"));
        if (c.closes) {
            EXPECT_TRUE(waitUntil([this] { return refused() == QStringList { QStringLiteral("counted") }; }))
                << answered().join(' ').toStdString();
            EXPECT_TRUE(closedAtOnce());
            EXPECT_TRUE(log.text().contains(pastTheBound())) << log.text().toStdString();
        } else {
            EXPECT_TRUE(waitUntil([this] { return answered() == QStringList { QStringLiteral("counted") }; }))
                << answered().join(' ').toStdString();
            EXPECT_TRUE(refused().isEmpty());
            EXPECT_FALSE(log.text().contains(QLatin1String(kClosedLine))) << log.text().toStdString();
        }
        reloadStartPage();
        EXPECT_TRUE(answeredNow(QStringLiteral("after %1").arg(QLatin1String(c.name))));
    }
};

// Customers' HTML shown in a frame sandboxed without allow-scripts runs nothing, and nor does anything
// inside it (the sandbox carries down, whatever a frame inside it allows): frames there past the bound are
// not counted by the look and close nothing.
TEST_F(BridgeTrustFrames, FramesThatRunNoScriptAreNotCountedByTheLook)
{
    const FramesCase cases[] = {
        { "without-scripts", QString(), framesPastTheBound(), "", false },
        { "without-scripts-nested", QString(),
            QStringLiteral("<iframe sandbox=\"allow-scripts allow-same-origin\" srcdoc=\"%1\"></iframe>")
                .arg(framesPastTheBound()),
            "", false },
        { "same-origin-without-scripts", QStringLiteral("allow-same-origin"), framesPastTheBound(), "",
            false },
    };
    for (const auto& c : cases)
        showAndCall(c);
}

// The engine decides which frames run scripts: frames past the bound in a frame that runs scripts close
// the bridge as ever, also when the page changes the frame's sandbox attribute after its document loaded.
TEST_F(BridgeTrustFrames, FramesThatRunScriptsCountAsEver)
{
    const FramesCase cases[] = {
        { "with-scripts", QStringLiteral("allow-scripts allow-same-origin"), framesPastTheBound(), "", true },
        { "with-scripts-attribute-changed", QStringLiteral("allow-scripts allow-same-origin"),
            framesPastTheBound(), "f.sandbox = '';", true },
    };
    for (const auto& c : cases)
        showAndCall(c);
}

namespace {

// The look against the program's own bound, which the other tests of its rules set small.
class BridgeTrustProgramsBound : public BridgeTrustFrames
{
protected:
    BridgeTrustProgramsBound()
        : BridgeTrustFrames(kProgramsBound)
    {
    }
};

} // namespace

// A page holds as many frames as the engine makes (1000, and its top document): that is more documents
// than the program's bound, and a call closes the bridge.
TEST_F(BridgeTrustProgramsBound, AThousandFramesThatRunScriptsCloseTheBridge)
{
    showAndCall({ "with-scripts", QStringLiteral("allow-scripts allow-same-origin"), framesPastTheBound(), "",
        true });
}
