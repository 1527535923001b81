#pragma once

#include <pageshell/browser.h>

#include <toolbox/js/js_response_json.h>

#include <QString>

namespace js_api {

// The page function that receives every reply and push.
QString replyScript(const QString& jsonText);

// Hands the reply to the calling frame of the calling top document (pageshell::JsCallOrigin::document),
// and to no document that replaced it. False, sending nothing, when the browser is null or that document
// has gone already (the page navigated, its render process went, or its view closed); a document that
// goes before the reply reaches it gets nothing either. Either way the log says once that the page that
// made the call went before its answer. Any thread.
bool sendReplyToFrame(const pageshell::BrowserRef& browser, int frameId, const QString& document,
    const toolbox::JsResponseJson& reply);

} // namespace js_api
