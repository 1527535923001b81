/*
 * Shapes the launcher's pages. The menu handler removes find, print and view source from every
 * context menu. A plain page menu is cleared, and refilled only in debug mode with navigation,
 * forced reload and developer tools. The client installs that handler, refuses server logins while
 * writing a marker, blocks navigation that NavigationGuard refuses, and writes a marker for each
 * certificate error without accepting it.
 */
#include "cef/client.h"

#include "cef/cef_initializer.h"
#include "cef/marker_files.h"
#include "cef/navigation_guard.h"

#include <cefapp/page_policy.h>
#include <pageshell/cef_wgt.h>

#include <QWebEnginePage>

namespace kivra_launcher::cef_namespace {

namespace {

// A menu id of the launcher's own, recognised again in OnContextMenuCommand to open developer
// tools.
constexpr int kDevTools = 26501;

bool isPageMenu(int typeFlags)
{
    const int onSomething = pageshell::CM_TYPEFLAG_LINK | pageshell::CM_TYPEFLAG_MEDIA
        | pageshell::CM_TYPEFLAG_SELECTION | pageshell::CM_TYPEFLAG_EDITABLE;
    const int onPage = pageshell::CM_TYPEFLAG_PAGE | pageshell::CM_TYPEFLAG_FRAME;
    // A right click on a link in a page sets PAGE and LINK, giving false, so the engine's items
    // stay; PAGE alone gives true.
    return (typeFlags & onPage) && !(typeFlags & onSomething);
}

} // namespace

void ContextMenuHandler::OnBeforeContextMenu(const pageshell::BrowserRef& browser,
    const pageshell::ContextMenuParams& params, pageshell::MenuModel& model)
{
    for (int id : { pageshell::MENU_ID_FIND, pageshell::MENU_ID_PRINT, pageshell::MENU_ID_VIEW_SOURCE })
        while (model.Remove(id)) { }
    // A removal can leave a separator at the end; it goes too.
    if (model.GetCount() > 0 && model.IsSeparatorAt(model.GetCount() - 1))
        model.RemoveAt(model.GetCount() - 1);
    if (!isPageMenu(params.typeFlags))
        return;

    // A plain page menu is emptied even outside debug mode, where it then stays empty.
    model.Clear();
    if (!hasDebugTag() || !browser)
        return;
    const bool loading = browser->IsLoading();
    model.AddItem(pageshell::MENU_ID_BACK, QStringLiteral("返回(&B)"));
    model.AddItem(pageshell::MENU_ID_FORWARD, QStringLiteral("前进(&F)"));
    model.AddItem(pageshell::MENU_ID_RELOAD, QStringLiteral("刷新(&R)"));
    model.AddItem(pageshell::MENU_ID_STOPLOAD, QStringLiteral("停止(&S)"));
    model.SetEnabled(pageshell::MENU_ID_BACK, browser->CanGoBack());
    model.SetEnabled(pageshell::MENU_ID_FORWARD, browser->CanGoForward());
    model.SetEnabled(pageshell::MENU_ID_RELOAD, !loading);
    model.SetEnabled(pageshell::MENU_ID_STOPLOAD, loading);
    const ui::CefWgt* widget = ui::CefWgt::fromBrowser(browser);
    // The developer items need the widget to know whether its developer tools are already shown.
    if (!widget)
        return;
    model.AddSeparator();
    model.AddItem(pageshell::MENU_ID_RELOAD_NOCACHE, QStringLiteral("强制刷新(&N)"));
    model.AddItem(kDevTools, QStringLiteral("开发者工具(&D)"));
    model.SetEnabled(pageshell::MENU_ID_RELOAD_NOCACHE, !loading);
    model.SetEnabled(kDevTools, !loading && !widget->devToolVisible());
}

bool ContextMenuHandler::OnContextMenuCommand(
    const pageshell::BrowserRef& browser, const pageshell::ContextMenuParams&, int commandId)
{
    if (commandId == pageshell::MENU_ID_PRINT || commandId == pageshell::MENU_ID_VIEW_SOURCE)
        return true;
    if (commandId == kDevTools) {
        pageshell::utility::OpenDevtoolsBrowser(browser, cefInitializer()->GetClient());
        return true;
    }
    return false;
}

Client::Client()
{
    SetContextMenuHandler(std::make_shared<ContextMenuHandler>());
}

void Client::SetWindowHook(const pageshell::BrowserRef& browser)
{
    QWebEnginePage* page = browser ? browser->page() : nullptr;
    if (!page)
        return;
    // The marker shows the support staff that a server asked for a login.
    cefapp::refuseLogins(page, &createAuthenticationSeenTag);
}

bool Client::OnBeforeBrowse(const pageshell::BrowserRef&, const QUrl& url, bool, bool)
{
    // The request guard refuses the same addresses, but a popup it refuses shows the engine's error
    // page; refused here, the popup's load never starts and its window closes.
    return NavigationGuard::refuses(url);
}

bool Client::OnCertificateError(const pageshell::BrowserRef&, const QWebEngineCertificateError&)
{
    createCertificateErrorSeenTag();
    // The marker is written for every error, and false is returned every time.
    return false;
}

} // namespace kivra_launcher::cef_namespace
