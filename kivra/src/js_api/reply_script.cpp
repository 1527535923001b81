/*
 * Produces the script call that carries a reply or push to the page, and sends a reply only to the
 * frame and top document that made the call. When that page is gone, either before sending or
 * before delivery, it writes one warning naming the call's id.
 */
#include "js_api/reply_script.h"

#include <toolbox/log/normal_log.h>

namespace js_api {

namespace {

void logGone(const QString& id)
{
    toolbox::log::NormalLog(QStringLiteral("warning"), QStringLiteral(__FILE__), __LINE__)
        << QStringLiteral("the page that made call %1 went before its answer").arg(id);
}

} // namespace

QString replyScript(const QString& jsonText)
{
    return QStringLiteral("__kivra__sendToJavascript__(") + jsonText + QLatin1Char(')');
}

bool sendReplyToFrame(const pageshell::BrowserRef& browser, int frameId, const QString& document,
    const toolbox::JsResponseJson& reply)
{
    // Used only for the log; a reply without an id logs an empty one.
    const QString id = reply.value(toolbox::JsonDocument::KeyPath { QStringLiteral("id") }, QString());
    const pageshell::FrameRef frame
        = browser && browser->HasDocument(document) ? browser->GetFrame(frameId) : nullptr;
    if (!frame) {
        logGone(id);
        return false;
    }
    // Delivery is reported later; the id is captured by value because reply may be gone by then.
    frame->Reply(document, reply.toString(), [id](bool delivered) {
        if (!delivered)
            logGone(id);
    });
    return true;
}

} // namespace js_api
