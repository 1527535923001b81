#pragma once

#include <pageshell/browser.h>
#include <pageshell/js_call.h>
#include <toolbox/js/js_list_value.h>

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pageshell {
class PageshellClient;
}
namespace toolbox {
class JsRequestJson;
class JsResponseJson;
} // namespace toolbox

namespace kivra_launcher::js_api {

// The launcher pages' calls of the desktop ("__kivra__sendToBrowser__"): checks each call's envelope and
// caller, runs the named operation and answers the calling frame through "__kivra__sendToJavascript__".
// One per process (instance()). dispatchJsCall runs on the engine's file thread, one call at a time; the
// three signals reach the Worker on the GUI thread through queued connections.
class JsCallHandler : public QObject
{
    Q_OBJECT

public:
    using Operation
        = std::function<void(toolbox::JsResponseJson& reply, const toolbox::JsRequestJson& request)>;

    // Made on first use, on the GUI thread, before the first page exists.
    static JsCallHandler& instance();

    // The launcher's JavaScript call handler: answers the calling frame of the calling top document, when
    // it still stands, and no document that replaced it.
    void dispatchJsCall(const QString& functionName, const pageshell::BrowserRef& browser, int frameId,
        const toolbox::JsListRef& arguments, const pageshell::JsCallOrigin& origin);

    // The launcher's handler of calls the page's bridge refused (its page closed): answers the calling
    // frame with the error "CALL_REFUSED", when the envelope reads and the caller is a launcher page.
    void refuseJsCall(const QString& functionName, const pageshell::BrowserRef& browser, int frameId,
        const toolbox::JsListRef& arguments, const pageshell::JsCallOrigin& origin);

    // The reply's JSON text for one call, or nothing when the call gets no reply (a faulty envelope, a
    // caller that is not a launcher page). Runs the operation; logs as dispatchJsCall does.
    std::optional<std::string> reply(const QString& functionName, const toolbox::JsListRef& arguments,
        const pageshell::JsCallOrigin& origin);

    // Runs "__kivra__sendToJavascript__(<text>)" in the frame, whatever document it shows now: for pushes.
    // Nothing without a frame. Any thread.
    static void sendReply(const pageshell::FrameRef& frame, const std::string& text);

signals:
    void showAddProfileViewerSignal();
    void closeAddProfileViewerSignal();
    void exitLauncherSignal();

private:
    JsCallHandler();

    // Hands a call's reply to the frame of the top document that made the call (Frame::Reply); when that
    // document or its page went first, the log says so.
    static void answer(
        const pageshell::BrowserRef& browser, int frameId, const QString& document, const std::string& text);

    std::map<std::string, Operation> operations_; // written once, by the constructor
};

// Hands a text pushed by the agent to the main frame of every launcher page, skipping pages that have
// gone. Only JSON (an object or an array) is passed on, written anew, so that the pages never run what
// the bus carried; anything else is dropped and logged. Any thread (the bus's subscriber thread).
void sendToAllBrowsers(const std::shared_ptr<pageshell::PageshellClient>& client, const std::string& text);

} // namespace kivra_launcher::js_api
