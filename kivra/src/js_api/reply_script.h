#pragma once

#include <pageshell/browser.h>

#include <toolbox/js/js_response_json.h>

#include <QString>

namespace js_api {

// The page function that receives every reply and push.
QString replyScript(const QString& jsonText);

// Runs the reply in the calling frame; false, sending nothing, when the browser is null or the frame
// has gone (the page navigated or its view closed). Any thread.
bool sendReplyToFrame(
    const pageshell::BrowserRef& browser, int frameId, const toolbox::JsResponseJson& reply);

} // namespace js_api
