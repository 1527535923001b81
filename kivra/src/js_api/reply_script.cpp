#include "js_api/reply_script.h"

namespace js_api {

namespace {
// Names the reply script in the engine's messages.
constexpr int kReplyScriptLine = 107;
} // namespace

QString replyScript(const QString& jsonText)
{
    return QStringLiteral("__kivra__sendToJavascript__(") + jsonText + QLatin1Char(')');
}

bool sendReplyToFrame(const pageshell::BrowserRef& browser, int frameId, const toolbox::JsResponseJson& reply)
{
    if (!browser)
        return false;
    const pageshell::FrameRef frame = browser->GetFrame(frameId);
    if (!frame)
        return false;
    frame->ExecuteJavaScript(replyScript(reply.toString()), QString(), kReplyScriptLine);
    return true;
}

} // namespace js_api
