/*
 * Registers the notification-tone, window, web-dialog, system-launch and clipboard operations,
 * plus a browser reload, in the name-to-handler table. Tone, launch and clipboard calls go to the
 * agent through ipc_interface, and the handler answers with its flag or value. Window flashing is
 * posted to the GUI thread through postToMainWindow, so its answer means the action was queued,
 * not that it ran. The status-bar mask goes through the call's handler, and dialogs are opened
 * only for origins in TrustedOrigins.
 */
#include "js_api/operations.h"

#include "app_global/app_global.h"
#include "cefclient/trusted_origins.h"
#include "ipc_interface/system_calls.h"
#include "ipc_interface/tone_calls.h"
#include "js_api/ansy_js_handler.h"
#include "ui/js_cef_dlg_manger.h"
#include "ui/main_window_i.h"

#include <toolbox/json_document.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QUrl>

namespace js_api {

namespace {

using toolbox::utility_structs::ToneInfo;

// Reads the argument called name into value and returns true only when it was present with type T.
// value is overwritten even on failure.
template <class T> bool argument(const toolbox::JsRequestJson& request, const char* name, T& value)
{
    bool ok = false;
    value = request.template argumentAt<T>(name, ok);
    return ok;
}

// Round-trips ToneInfo's JSON text into an object for the reply array.
QJsonObject toneObject(const ToneInfo& tone)
{
    return toolbox::JsonDocument::parse(tone.toJson().toUtf8()).object();
}

// Runs the action on the main window on the GUI thread; false when there is no window now. The window
// is looked up again there, since it may close meanwhile.
template <class Action> bool postToMainWindow(Action action)
{
    if (!app_global::mainWindow())
        return false;
    // Queued on the application object, so the action runs on its thread in a later event-loop
    // turn, after the handler has already replied. The action is captured by copy.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [action] {
            if (ui::MainWindowI* window = app_global::mainWindow())
                action(window);
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace

void addSystemOperations(QMap<QString, ApiHandler>& table)
{
    table.insert(QStringLiteral("pc.notify.getAvailableTones"), [](auto& reply, const JsCall&) {
        const auto list = ipc_interface::getAvailableTones();
        if (!agentAnswered(reply, list))
            return;
        QJsonArray tones;
        for (const ToneInfo& tone : *list)
            tones.append(toneObject(tone));
        reply.setResult(tones);
    });
    table.insert(QStringLiteral("pc.notify.getCurrentTone"), [](auto& reply, const JsCall&) {
        const auto tone = ipc_interface::getCurrentTone();
        if (agentAnswered(reply, tone))
            reply.setResult(QJsonValue(toneObject(*tone)));
    });
    table.insert(QStringLiteral("pc.notify.setCurrentTone"), [](auto& reply, const JsCall& call) {
        int id = 0;
        if (!argument(call.request, "id", id))
            reply.setResult(false);
        else
            setFlagResult(reply, ipc_interface::setCurrentTone(id));
    });
    table.insert(QStringLiteral("pc.notify.playToneOnce"), [](auto& reply, const JsCall& call) {
        int id = 0;
        if (!argument(call.request, "id", id))
            reply.setResult(false);
        else
            setFlagResult(reply, ipc_interface::playToneOnce(id));
    });
    table.insert(QStringLiteral("pc.notify.startPlayTone"),
        [](auto& reply, const JsCall&) { setFlagResult(reply, ipc_interface::startPlayTone()); });
    table.insert(QStringLiteral("pc.notify.stopPlayTone"),
        [](auto& reply, const JsCall&) { setFlagResult(reply, ipc_interface::stopPlayTone()); });
    table.insert(QStringLiteral("pc.notify.startFlashWindow"), [](auto& reply, const JsCall&) {
        // With no main window the handler sets no result at all, rather than false.
        if (postToMainWindow([](ui::MainWindowI* window) {
                window->startFlashIcon();
                window->flashTaskbar();
            }))
            reply.setResult(true);
    });
    // Answers false although it stops the flashing: pages rely on that answer.
    table.insert(QStringLiteral("pc.notify.stopFlashWindow"), [](auto& reply, const JsCall&) {
        if (postToMainWindow([](ui::MainWindowI* window) { window->stopFlashIcon(); }))
            reply.setResult(false);
    });
    table.insert(QStringLiteral("pc.window.setStatusBarMaskVisible"), [](auto& reply, const JsCall& call) {
        bool visible = false;
        if (!argument(call.request, "visible", visible)) {
            reply.setResult(false);
            return;
        }
        // A call without a handler skips the message but still answers true.
        if (call.handler)
            call.handler->sendMsgToMainWindow(visible ? message::MainWindowMsg::showStatusBarMask
                                                      : message::MainWindowMsg::hideStatusBarMask);
        reply.setResult(true);
    });
    table.insert(QStringLiteral("pc.window.openCEFDialog"), [](auto& reply, const JsCall& call) {
        QString url;
        QString windowInfo;
        // A web dialog runs with the pages' powers: only the application's own origins may be shown.
        if (!argument(call.request, "url", url) || !argument(call.request, "windowInfo", windowInfo)
            || !cefclient::TrustedOrigins::get().contains(QUrl(url))) {
            reply.setResult(false);
            return;
        }
        // windowInfo is JSON text that fromJson reads; only the url was checked against the
        // trusted origins.
        ui::JsCefDlgManger::instance()->showCefDialog(url, JsCefWindowInfo::fromJson(windowInfo));
        reply.setResult(true);
    });
    table.insert(QStringLiteral("pc.system.launchDefaultBrowser"), [](auto& reply, const JsCall& call) {
        QString url;
        if (!argument(call.request, "url", url))
            reply.setResult(false);
        else
            setFlagResult(reply, ipc_interface::launchDefaultBrowser(url));
    });
    table.insert(QStringLiteral("pc.system.launchDeviceManager"),
        [](auto& reply, const JsCall&) { setFlagResult(reply, ipc_interface::launchDeviceManager()); });
    table.insert(QStringLiteral("pc.system.launchPrinterPanel"),
        [](auto& reply, const JsCall&) { setFlagResult(reply, ipc_interface::launchPrinterPanel()); });
    // The page gets the agent's text as-is when it answered.
    table.insert(QStringLiteral("pc.clipboard.get"), [](auto& reply, const JsCall&) {
        const auto text = ipc_interface::getClipboardData();
        if (agentAnswered(reply, text))
            reply.setResult(*text);
    });
    table.insert(QStringLiteral("pc.clipboard.set"), [](auto& reply, const JsCall& call) {
        QString data;
        if (!argument(call.request, "data", data))
            reply.setResult(false);
        else
            setFlagResult(reply, ipc_interface::setClipboardData(data));
    });
}

void addBrowserOperations(QMap<QString, ApiHandler>& table)
{
    // Sets no result in any case, and does nothing when the call has no browser.
    table.insert(QStringLiteral("pc.browser.forceRefresh"), [](auto&, const JsCall& call) {
        if (call.browser)
            call.browser->ReloadIgnoreCache();
    });
}

} // namespace js_api
