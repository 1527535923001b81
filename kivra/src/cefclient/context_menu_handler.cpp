/*
 * Shapes the right-click menu and answers the developer-mode question. OnBeforeContextMenu first
 * strips find, print and view source from whatever menu the engine built. Over a plain page it
 * then replaces the menu with four navigation items, enabled from the browser's state, and adds
 * forced reload and developer tools when isDeveloperMode says so. isDeveloperMode runs a nested
 * event loop while a worker thread asks the agent, so the page's widget can disappear during the
 * call, which is why the menu looks the widget up again afterwards. OnContextMenuCommand swallows
 * print and view source and opens the developer tools.
 */
#include "cefclient/context_menu_handler.h"

#include "app_global/app_global.h"
#include "cefclient/cef_initializer.h"
#include "ipc_interface/session_calls.h"

#include <pageshell/cef_wgt.h>

#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <memory>

namespace cefclient {

namespace {

// Labels of the page menu's items.
const struct
{
    int id;
    const char* label;
} kPageItems[] = {
    { pageshell::MENU_ID_BACK, "返回(&B)" },
    { pageshell::MENU_ID_FORWARD, "前进(&F)" },
    { pageshell::MENU_ID_RELOAD, "刷新(&R)" },
    { pageshell::MENU_ID_STOPLOAD, "停止(&S)" },
};

// Page or frame with none of link, media, selection or editable: PAGE|SELECTION gives false, FRAME
// alone gives true.
bool isPlainPageMenu(int typeFlags)
{
    const int page = pageshell::CM_TYPEFLAG_PAGE | pageshell::CM_TYPEFLAG_FRAME;
    const int other = pageshell::CM_TYPEFLAG_LINK | pageshell::CM_TYPEFLAG_MEDIA
        | pageshell::CM_TYPEFLAG_SELECTION | pageshell::CM_TYPEFLAG_EDITABLE;
    return (typeFlags & page) && !(typeFlags & other);
}

} // namespace

bool isDeveloperMode()
{
    if (!app_global::cefInitializer()->IsDebugResourcesLoaded())
        return false;
    // The agent may take up to its time-out to answer; the window keeps painting meanwhile.
    auto enabled = std::make_shared<std::atomic<bool>>(false);
    // The flag is shared so the worker writes into storage that both sides hold.
    std::unique_ptr<QThread> asking(
        QThread::create([enabled] { *enabled = ipc_interface::isDevelopModeEnabled(); }));
    QEventLoop loop;
    QObject::connect(asking.get(), &QThread::finished, &loop, &QEventLoop::quit);
    asking->start();
    // Skips the loop when the answer is already in; excluding user input keeps clicks from
    // re-entering the menu meanwhile.
    if (!asking->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Joins the thread before the unique_ptr destroys it and before the flag is read.
    asking->wait();
    return *enabled;
}

void ContextMenuHandler::OnBeforeContextMenu(const pageshell::BrowserRef& browser,
    const pageshell::ContextMenuParams& params, pageshell::MenuModel& model)
{
    for (int id : { pageshell::MENU_ID_FIND, pageshell::MENU_ID_PRINT, pageshell::MENU_ID_VIEW_SOURCE }) {
        // Repeated until Remove fails, so every copy of an id goes.
        while (model.Remove(id)) { }
    }
    // Removals can leave a separator as the last item.
    if (model.GetCount() > 0 && model.IsSeparatorAt(model.GetCount() - 1))
        model.RemoveAt(model.GetCount() - 1);
    if (!isPlainPageMenu(params.typeFlags) || !browser)
        return;

    model.Clear();
    for (const auto& item : kPageItems)
        model.AddItem(item.id, QString::fromUtf8(item.label));
    // Read once, before the agent is asked, and used for every item's enabled state.
    const bool loading = browser->IsLoading();
    model.SetEnabled(pageshell::MENU_ID_BACK, browser->CanGoBack());
    model.SetEnabled(pageshell::MENU_ID_FORWARD, browser->CanGoForward());
    model.SetEnabled(pageshell::MENU_ID_RELOAD, !loading);
    model.SetEnabled(pageshell::MENU_ID_STOPLOAD, loading);

    // Without a widget the agent is not asked at all.
    ui::CefWgt* widget = ui::CefWgt::fromBrowser(browser);
    if (!widget || !isDeveloperMode())
        return;
    // The widget may have gone while the agent was asked.
    widget = ui::CefWgt::fromBrowser(browser);
    if (!widget)
        return;
    model.AddSeparator();
    model.AddItem(pageshell::MENU_ID_RELOAD_NOCACHE, QString::fromUtf8("强制刷新(&N)"));
    model.AddItem(kDevToolsCommand, QString::fromUtf8("开发者工具(&D)"));
    model.SetEnabled(pageshell::MENU_ID_RELOAD_NOCACHE, !loading);
    model.SetEnabled(kDevToolsCommand, !loading && !widget->devToolVisible());
}

bool ContextMenuHandler::OnContextMenuCommand(
    const pageshell::BrowserRef& browser, const pageshell::ContextMenuParams&, int commandId)
{
    // True marks a command as handled, so print and view source do nothing even if they arrive;
    // false leaves the rest to the engine.
    switch (commandId) {
    case pageshell::MENU_ID_PRINT:
    case pageshell::MENU_ID_VIEW_SOURCE:
        return true;
    case kDevToolsCommand:
        pageshell::utility::OpenDevtoolsBrowser(browser, app_global::cefInitializer()->GetClient());
        return true;
    default:
        return false;
    }
}

} // namespace cefclient
