#include "js_bridge_page.h"

#include "browser_control.h"
#include "pageshell/html_blob.h"
#include "pageshell/js_bridge.h"
#include "pageshell/origin.h"
#include "pageshell/pageshell_client.h"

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

// qwebchannel.js and the bridge in one script: separate scripts run in no fixed order.
QString bridgeScript(int browserId, const QStringList& functionNames)
{
    static const QString channelSource = readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    static const QString bridgeSource = readResource(QStringLiteral(":/pageshell/bridge.js"));
    const QString names = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(functionNames)).toJson(QJsonDocument::Compact));
    QString bridge = bridgeSource;
    bridge.replace(QStringLiteral("__KIVRA_BROWSER_ID__"), QString::number(browserId));
    bridge.replace(QStringLiteral("__KIVRA_FUNCTION_NAMES__"), names);
    bridge.replace(QStringLiteral("__KIVRA_HTML_BLOB_FRAGMENT__"), jsonString(htmlBlobFragment()));
    return QStringLiteral("(function () {\n") + channelSource + QStringLiteral("\n") + bridge
        + QStringLiteral("\n})();\n");
}

} // namespace

JsBridgeObject::JsBridgeObject(PageshellClient* client, const BrowserRef& browser, QWebEnginePage* page)
    : QObject(page)
    , client_(client)
    , browser_(browser)
    , page_(page)
{
}

void JsBridgeObject::post(const QString& name, const QString& typedJson, const QString& frameOrigin)
{
    const BrowserRef browser = browser_.lock();
    if (!browser || !page_ || !client_)
        return;
    ProcessMessage message;
    message.name = name;
    message.arguments = decodeJsArguments(typedJson.toUtf8());
    if (!message.arguments)
        return;
    message.origin.pageUrl = page_->url();
    message.origin.pageOrigin = Origin::of(page_->url()).toString();
    message.origin.frameOrigin = frameOrigin;
    client_->OnProcessMessageReceived(browser, std::move(message));
}

void JsBridgeObject::frameState(int frameId, bool alive, const QString& origin)
{
    if (const BrowserRef browser = browser_.lock())
        BrowserControl::setFrameAlive(browser, frameId, alive, origin);
}

void installJsBridge(QWebEnginePage* page, PageshellClient* client, const BrowserRef& browser,
    const QStringList& functionNames)
{
    auto* channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("kivraBridge"), new JsBridgeObject(client, browser, page));
    page->setWebChannel(channel, QWebEngineScript::MainWorld);

    QWebEngineScript script;
    script.setName(QStringLiteral("kivra-bridge"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(bridgeScript(browser->GetIdentifier(), functionNames));
    page->scripts().insert(script);
}

} // namespace pageshell
