#pragma once

#include <pageshell/browser.h>

#include <toolbox/js/js_request_json.h>
#include <toolbox/js/js_response_json.h>

#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

namespace js_api {

class AnsyJsHandler;

// One call as its operation sees it. agentRequestId is the id the agent is asked under: the page's
// envelope id, or for a reply that waits the pending table's own id (so the agent's completion finds
// exactly this call).
struct JsCall
{
    const toolbox::JsRequestJson& request;
    pageshell::BrowserRef browser;
    QString agentRequestId;
    AnsyJsHandler* handler = nullptr;
};

// An operation reads its arguments from the call and writes its answer into the reply (setResult or
// setError); one that writes nothing leaves a reply without "result" and "error". Runs on the
// JavaScript API thread and may block it with agent calls.
using ApiHandler = std::function<void(toolbox::JsResponseJson& reply, const JsCall& call)>;

// The operations by exact, case-sensitive name; filled once, read only afterwards. Any thread.
const QMap<QString, ApiHandler>& apiHandlerTable();
// The operations that act on the calling browser.
const QMap<QString, ApiHandler>& browserApiHandlerTable();
// Replies sent when the agent reports the job done, not when the operation returns.
const QSet<QString>& asyncApiList();
// After these the main window refreshes its printer status, whatever they answered.
const QSet<QString>& mainWindowNotifyApiList();

} // namespace js_api
