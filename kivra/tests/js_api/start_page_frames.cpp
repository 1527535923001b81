/*
 * Test helpers and a fixture for a start page served from one loopback server, with a second
 * server of another origin, loaded into the main view. The free functions build responses, count
 * requests, quote text for scripts and find shown popups. SetUp registers the pages on both
 * servers, loads the start page and waits until it has finished loading. The query methods then
 * read the page's posted messages and the replies it received.
 */
#include "start_page_frames.h"

#include "app_global/app_global.h"

#include <testsupport/page_wait.h>
#include <toolbox/log/logger.h>

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace jsapi_test {

using testsupport::runJs;
using testsupport::waitUntil;

LoopbackHttpServer::Response webPage(const QString& name)
{
    QFile file(QStringLiteral(KIVRA_TEST_DATA_DIR "/web/") + name);
    LoopbackHttpServer::Response response;
    // If the file cannot be opened the body stays empty, but the text/html header is still set.
    if (file.open(QIODevice::ReadOnly))
        response.body = file.readAll();
    response.headers = { { "Content-Type", "text/html" } };
    return response;
}

LoopbackHttpServer::Response redirectTo(const QString& address)
{
    LoopbackHttpServer::Response response;
    // A redirect response carries only the status and Location header, with no body.
    response.status = 302;
    response.headers = { { "Location", address.toUtf8() } };
    return response;
}

int requestsFor(const LoopbackHttpServer& server, const QByteArray& path)
{
    int n = 0;
    for (const auto& request : server.requests())
        n += request.path.split('?').first() == path ? 1 : 0;
    return n;
}

QString jsString(const QString& text)
{
    // Serializing a one-element JSON array and cutting its brackets leaves a quoted, escaped
    // literal: text a"b gives ["a\"b"], then "a\"b".
    return QString::fromUtf8(QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

QList<QWebEnginePage*> popupPages()
{
    QList<QWebEnginePage*> pages;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* view = qobject_cast<QWebEngineView*>(window);
        // Hidden views are skipped, and so is any top-level window that is not a QWebEngineView.
        if (view && window->isVisible())
            pages << view->page();
    }
    return pages;
}

void StartPageFrames::SetUp()
{
    JsApiTest::SetUp();
    toolbox::log::Logger::get()->loggerTypeManager() << QStringLiteral("warning");
    // A failed ASSERT returns from SetUp, so no response is registered on a server that is not
    // listening.
    ASSERT_TRUE(start_.isListening() && foreign_.isListening());
    for (LoopbackHttpServer* server : { &start_, &foreign_ })
        server->setResponse("/attack.html", webPage(QStringLiteral("attack.html")));
    start_.setResponse("/start.html", webPage(QStringLiteral("start.html")));
    start_.setResponse("/own_frame.html", webPage(QStringLiteral("own_frame.html")));
    // The redirect goes from the start server to the other server, so it leaves the start page's
    // origin.
    start_.setResponse("/redirect", redirectTo(foreign_.url(QStringLiteral("/attack.html"))));
    agent_.setReply("getPrinterList", true, {});
    const QString start = start_.url(QStringLiteral("/start.html"));
    app_global::setStartURL(start);
    view_->loadUrl(start);
    // Both the URL and document.readyState must match, and each script probe waits up to 2000 ms.
    ASSERT_TRUE(waitUntil([this, start] {
        return page()->url() == QUrl(start)
            && runJs(page(), QStringLiteral("document.readyState"), 2000).toString() == "complete";
    }));
}

QStringList StartPageFrames::messages()
{
    const QString text = runJs(page(), QStringLiteral("JSON.stringify(window.__messages)")).toString();
    QStringList found;
    // Text that is not a JSON array parses to an empty array, so the list comes back empty.
    for (const QJsonValue& value : QJsonDocument::fromJson(text.toUtf8()).array())
        found << value.toString();
    return found;
}

QStringList StartPageFrames::answered()
{
    QStringList ids;
    for (const QJsonValue& reply : replies())
        ids << reply.toObject().value("id").toString();
    return ids;
}

namespace {

bool isRefusal(const QJsonObject& reply)
{
    // Only an error.code of exactly "CALL_REFUSED" counts; a reply without an error object is not
    // a refusal.
    return reply.value("error").toObject().value("code").toString() == QLatin1String("CALL_REFUSED");
}

} // namespace

QStringList StartPageFrames::refused()
{
    QStringList ids;
    for (const QJsonValue& reply : replies()) {
        if (isRefusal(reply.toObject()))
            ids << reply.toObject().value("id").toString();
    }
    return ids;
}

QStringList StartPageFrames::answeredNotRefused()
{
    QStringList ids;
    for (const QJsonValue& reply : replies()) {
        if (!isRefusal(reply.toObject()))
            ids << reply.toObject().value("id").toString();
    }
    return ids;
}

QString StartPageFrames::startPort() const
{
    return QString::number(QUrl(start_.url(QStringLiteral("/"))).port());
}

} // namespace jsapi_test
