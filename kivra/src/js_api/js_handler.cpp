/*
 * Entry point for the engine's JavaScript calls. handleJsCall and handleRefusedJsCall check both
 * origins, then JsHandler re-emits the call as a signal queued to the AnsyJsHandler thread. Both
 * signals go to the same receiver over queued connections, so a refusal is handled after every
 * call emitted before it. Once the program is exiting, calls are dropped before they are queued.
 */
#include "js_api/js_handler.h"

#include "app_global/app_global.h"
#include "cefclient/trusted_origins.h"
#include "js_api/ansy_js_handler.h"

#include <toolbox/js/js_dictionary_value.h>
#include <toolbox/log/normal_log.h>

namespace js_api {

namespace {

// The method the page named, for the log of a refused call; empty when the call has none.
QString methodOf(const toolbox::JsListRef& arguments)
{
    // Used only for the log line; any other argument shape gives an empty name.
    if (!arguments || arguments->GetSize() != 1 || arguments->GetType(0) != toolbox::VTYPE_DICTIONARY)
        return QString();
    return arguments->GetDictionary(0)->GetString(QStringLiteral("method"));
}

} // namespace

JsHandler* JsHandler::instance()
{
    // Created on the first call and never deleted; its constructor also creates the AnsyJsHandler
    // if it does not exist yet.
    static JsHandler* handler = new JsHandler();
    return handler;
}

JsHandler::JsHandler()
{
    // Needed for the queued connections below, which copy BrowserRef and JsListRef into events.
    qRegisterMetaType<pageshell::BrowserRef>("pageshell::BrowserRef");
    qRegisterMetaType<toolbox::JsListRef>("toolbox::JsListRef");
    connect(this, &JsHandler::browserRequestSignal, AnsyJsHandler::instance(), &AnsyJsHandler::handle,
        Qt::QueuedConnection);
    connect(this, &JsHandler::browserRefusalSignal, AnsyJsHandler::instance(), &AnsyJsHandler::refuse,
        Qt::QueuedConnection);
}

void JsHandler::browserRequest(const QString& func_name, const pageshell::BrowserRef& browser, int frame_id,
    const toolbox::JsListRef& value, const QString& document)
{
    // Once isAppExiting() is true, the call is dropped without a reply.
    if (app_global::isAppExiting())
        return;
    emit browserRequestSignal(func_name, browser, frame_id, value, document);
}

void JsHandler::browserRefusal(const QString& func_name, const pageshell::BrowserRef& browser, int frame_id,
    const toolbox::JsListRef& value, const QString& document)
{
    if (app_global::isAppExiting())
        return;
    emit browserRefusalSignal(func_name, browser, frame_id, value, document);
}

namespace {

// Whether both the page and the calling document are of a trusted origin; logs the call when not.
bool fromTrustedOrigins(const toolbox::JsListRef& arguments, const pageshell::JsCallOrigin& origin)
{
    cefclient::TrustedOrigins& trusted = cefclient::TrustedOrigins::get();
    // Both must pass: a trusted page that embeds a frame of another origin is refused, and so is a
    // trusted frame inside an untrusted page.
    if (trusted.contains(pageshell::Origin::fromText(origin.pageOrigin))
        && trusted.contains(pageshell::Origin::fromText(origin.frameOrigin)))
        return true;
    if (!app_global::isAppExiting())
        toolbox::log::NormalLog(
            QStringLiteral("error"), QStringLiteral(__FILE__), __LINE__, toolbox::log::Echo::DebugOnly)
            << QStringLiteral("refused a call of [%1] from page origin [%2], frame origin [%3]")
                   .arg(methodOf(arguments), origin.pageOrigin, origin.frameOrigin);
    return false;
}

} // namespace

void handleJsCall(const QString& func_name, pageshell::BrowserRef browser, int frame_id,
    toolbox::JsListRef arguments, const pageshell::JsCallOrigin& origin)
{
    // An untrusted call ends here with no reply.
    if (fromTrustedOrigins(arguments, origin))
        JsHandler::instance()->browserRequest(func_name, browser, frame_id, arguments, origin.document);
}

void handleRefusedJsCall(const QString& func_name, pageshell::BrowserRef browser, int frame_id,
    toolbox::JsListRef arguments, const pageshell::JsCallOrigin& origin)
{
    if (fromTrustedOrigins(arguments, origin))
        JsHandler::instance()->browserRefusal(func_name, browser, frame_id, arguments, origin.document);
}

} // namespace js_api
