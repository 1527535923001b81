#include "js_bridge_page.h"

#include "bridge_closure.h"
#include "browser_control.h"
#include "pageshell/html_blob.h"
#include "pageshell/js_bridge.h"
#include "pageshell/origin.h"
#include "pageshell/pageshell_client.h"

#include "toolbox/ksid_blanking.h"
#include "toolbox/log/bounded_text.h"
#include "toolbox/log/normal_log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace pageshell {
namespace {

QString readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The text as a JavaScript string literal.
QString jsonString(const QString& text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// The most characters of a text a page reported that a log entry keeps: an entry quotes up to three of
// them, and keeps 2,048 characters in all.
constexpr int maxReportedChars = 512;

QString inFunctionScope(const QString& source)
{
    return QStringLiteral("(function () {\n") + source + QStringLiteral("\n})();\n");
}

// What both halves do about a document that may have run a script of its own.
const QString& closeSource()
{
    static const QString source = readResource(QStringLiteral(":/pageshell/bridge_close.js"));
    return source;
}

QString pageScript(const QStringList& functionNames)
{
    static const QString source
        = closeSource() + QStringLiteral("\n") + readResource(QStringLiteral(":/pageshell/bridge_page.js"));
    const QString names = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(functionNames)).toJson(QJsonDocument::Compact));
    QString script = source;
    script.replace(QStringLiteral("__KIVRA_FUNCTION_NAMES__"), names);
    return inFunctionScope(script);
}

// The look through a page's documents before a call (bridge_look.js), after what it shares with both
// halves, with the bounds of now.
QString lookSource()
{
    static const QString source
        = closeSource() + QStringLiteral("\n") + readResource(QStringLiteral(":/pageshell/bridge_look.js"));
    QString look = source;
    look.replace(QStringLiteral("__KIVRA_MAX_DOCUMENTS__"), QString::number(lookedDocumentsBound()));
    look.replace(QStringLiteral("__KIVRA_MAX_WINDOWS__"), QString::number(lookedWindowsBound()));
    return look;
}

// qwebchannel.js and the guard in one script: separate scripts run in no fixed order.
QString guardScript(int browserId)
{
    static const QString channelSource = readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    static const QString source = readResource(QStringLiteral(":/pageshell/bridge_guard.js"));
    QString guard = source;
    guard.replace(QStringLiteral("__KIVRA_BROWSER_ID__"), QString::number(browserId));
    guard.replace(QStringLiteral("__KIVRA_BLOB_KEY__"), jsonString(htmlBlobKey()));
    return inFunctionScope(
        channelSource + QStringLiteral("\n") + lookSource() + QStringLiteral("\n") + guard);
}

// What another page of the program runs in its top document, in the guard's world, before a call is
// taken: its own look, whether or not the guard ran in that document.
QString otherPageLookScript()
{
    return inFunctionScope(lookSource() + QStringLiteral("\nreturn lookThroughPage(window);"));
}

QWebEngineScript documentScript(const QString& name, quint32 world, const QString& source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(source);
    return script;
}

// Masked whole, then cut, with a note of its length: cut first, a login key that straddled the cut would
// keep its start.
QString reported(const QString& text)
{
    return toolbox::log::boundedText(toolbox::blankKsid(text), maxReportedChars);
}

} // namespace

JsBridgeObject::JsBridgeObject(PageshellClient* client, const BrowserRef& browser, QWebEnginePage* page)
    : QObject(page)
    , browserId_(browser->GetIdentifier())
    , client_(client)
    , browser_(browser)
    , page_(page)
{
    QPointer<JsBridgeObject> self(this);
    client->bridgeClosure().pageCreated(browser, [self] {
        if (self)
            self->closedByTheProgram();
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &JsBridgeObject::renderProcessGone);
    // A page loading anew gets a render process again, whose documents may reach the other pages.
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        if (client_)
            client_->bridgeClosure().rendered(browserId_);
    });
}

JsBridgeObject::~JsBridgeObject()
{
    if (client_)
        client_->bridgeClosure().pageGone(browserId_);
    refuseHeldCalls();
}

// A page without its client takes nothing.
bool JsBridgeObject::closed() const
{
    return !client_ || client_->bridgeClosure().isClosed(browserId_);
}

void JsBridgeObject::post(
    const QString& name, const QString& typedJson, const QString& frameOrigin, int documents)
{
    const BrowserRef browser = browser_.lock();
    if (!client_ || !browser || !page_)
        return;
    jsapi::MessageId id;
    if (id.fromString(name) && !attributable(id.frameID(), frameOrigin)) {
        toolbox::log::NormalLog(
            QStringLiteral("error"), QStringLiteral(__FILE__), __LINE__, toolbox::log::Echo::DebugOnly)
            << QStringLiteral(
                   "refused a call it cannot attribute: [%1] from frame %2 of origin [%3] in page [%4]")
                   .arg(reported(id.functionName()), QString::number(id.frameID()), reported(frameOrigin),
                       Origin::of(page_->url()).toString());
        return;
    }
    ProcessMessage message;
    message.name = name;
    message.arguments = decodeJsArguments(typedJson.toUtf8());
    if (!message.arguments)
        return;
    message.origin.pageUrl = page_->url();
    message.origin.pageOrigin = Origin::of(page_->url()).toString();
    message.origin.frameOrigin = frameOrigin;
    message.origin.document = document_;
    const QList<QPointer<QWebEnginePage>> others = client_->bridgeClosure().otherPages(browserId_);
    if (closed() || (others.isEmpty() && heldCalls_.empty())) {
        take(std::move(message));
        return;
    }
    auto held = std::make_shared<HeldCall>();
    held->message = std::move(message);
    heldCalls_.push_back(held);
    QPointer<JsBridgeObject> self(this);
    lookThroughPages(page_, others, otherPageLookScript(), documents, [self, held](const PagesLook& look) {
        held->look = look;
        held->looked = true;
        if (self)
            self->takeLookedCalls();
    });
}

void JsBridgeObject::takeLookedCalls()
{
    while (!heldCalls_.empty() && heldCalls_.front()->looked) {
        const std::shared_ptr<HeldCall> held = heldCalls_.front();
        heldCalls_.pop_front();
        // A look that found something closes every page: this call and those held after it are refused,
        // in their order.
        if (held->look.outcome == PagesLook::Outcome::Found) {
            heldCalls_.push_front(held);
            close(held->look.address, QStringLiteral("null"));
            refuseHeldCalls();
            return;
        }
        take(std::move(held->message));
    }
}

// Every call the bridge took in is answered once: taken while the page is open, refused (the program
// answers it as refused) once it closed.
void JsBridgeObject::take(ProcessMessage message)
{
    const BrowserRef browser = browser_.lock();
    if (!client_ || !browser)
        return;
    if (closed() || !page_)
        client_->OnProcessMessageRefused(browser, std::move(message));
    else
        client_->OnProcessMessageReceived(browser, std::move(message));
}

// A close closed the page: its guard tells its documents, whose functions answer false from now on, and
// the calls that wait for the look are refused now.
void JsBridgeObject::closedByTheProgram()
{
    if (page_)
        page_->runJavaScript(QStringLiteral("window.__kivra_bridge__.refuse(); true"), bridgeGuardWorld);
    refuseHeldCalls();
}

// The page closed, or goes: the calls that wait for the look are refused now, in their order.
void JsBridgeObject::refuseHeldCalls()
{
    const BrowserRef browser = browser_.lock();
    std::deque<std::shared_ptr<HeldCall>> held;
    held.swap(heldCalls_);
    for (const std::shared_ptr<HeldCall>& call : held) {
        if (client_ && browser)
            client_->OnProcessMessageRefused(browser, std::move(call->message));
    }
}

// A render process that goes takes every document of the pages it showed along, and the engine answers
// no script of the look for a page that shows none: such a page reaches no other page until it loads anew,
// and the calls that wait for a look get the outcome of a call whose document went.
void JsBridgeObject::renderProcessGone()
{
    document_.clear();
    if (const BrowserRef browser = browser_.lock())
        BrowserControl::renderProcessGone(browser);
    if (client_)
        client_->bridgeClosure().renderProcessGone(browserId_);
    refuseHeldCalls();
}

bool JsBridgeObject::attributable(int frameId, const QString& frameOrigin) const
{
    if (frameId == 1)
        return Origin::fromText(frameOrigin) == Origin::of(page_->url());
    const BrowserRef browser = browser_.lock();
    return frameId >= 2 && browser && BrowserControl::hasFrame(browser, frameId);
}

void JsBridgeObject::frameState(int frameId, bool alive, const QString& origin)
{
    const BrowserRef browser = browser_.lock();
    if (frameId >= 2 && browser)
        BrowserControl::setFrameAlive(browser, frameId, alive, origin);
}

bool JsBridgeObject::topDocument(const QString& address, bool answeredARequest, const QString& document)
{
    document_ = document;
    if (const BrowserRef browser = browser_.lock()) {
        BrowserControl::setFrameAlive(browser, 1, true, QString());
        BrowserControl::setTopDocument(browser, document);
    }
    if (!client_)
        return false;
    if (answeredARequest && client_->IsTrustedTopDocument(QUrl(address)))
        client_->bridgeClosure().trustedTopDocument(browserId_);
    return !closed();
}

void JsBridgeObject::close(const QString& address, const QString& origin)
{
    if (!page_ || !client_ || !client_->bridgeClosure().closeAll())
        return;
    toolbox::log::NormalLog(QStringLiteral("warning"), QStringLiteral(__FILE__), __LINE__)
        << QStringLiteral(
               "the page [%1] takes no calls until it loads anew, its popups close, and no other page "
               "of the program takes calls until it loads anew: a document at [%2] of origin [%3] "
               "may have run a script of its own")
               .arg(reported(page_->url().toString()), reported(address), reported(origin));
}

void installJsBridge(QWebEnginePage* page, PageshellClient* client, const BrowserRef& browser,
    const QStringList& functionNames)
{
    auto* channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("kivraBridge"), new JsBridgeObject(client, browser, page));
    page->setWebChannel(channel, bridgeGuardWorld);
    page->scripts().insert(documentScript(
        QStringLiteral("kivra-bridge-guard"), bridgeGuardWorld, guardScript(browser->GetIdentifier())));
    page->scripts().insert(documentScript(
        QStringLiteral("kivra-bridge"), QWebEngineScript::MainWorld, pageScript(functionNames)));
}

} // namespace pageshell
