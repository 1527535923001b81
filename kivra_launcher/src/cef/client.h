#pragma once

#include <pageshell/context_menu.h>
#include <pageshell/pageshell_client.h>

namespace kivra_launcher::cef_namespace {

// The launcher's menu over its pages: nothing outside debug mode, navigation and developer tools in it;
// menus over links, media, selections and fields keep the engine's items but find, print and source.
// GUI thread.
class ContextMenuHandler : public pageshell::ContextMenuHandler
{
public:
    void OnBeforeContextMenu(const pageshell::BrowserRef& browser, const pageshell::ContextMenuParams& params,
        pageshell::MenuModel& model) override;
    bool OnContextMenuCommand(const pageshell::BrowserRef& browser,
        const pageshell::ContextMenuParams& params, int commandId) override;
};

// The launcher's browser client: its menu, no credentials for servers that ask for a login, no
// certificate error let through at run time ("-ic" sets the engine's own switch for its one run), and
// no navigation to a scheme its pages may not reach (a popup opened for one closes again).
class Client : public pageshell::PageshellClient
{
    Q_OBJECT

public:
    Client();

    void SetWindowHook(const pageshell::BrowserRef& browser) override;
    bool OnBeforeBrowse(
        const pageshell::BrowserRef& browser, const QUrl& url, bool isMainFrame, bool isRedirect) override;
    bool OnCertificateError(
        const pageshell::BrowserRef& browser, const QWebEngineCertificateError& error) override;
};

} // namespace kivra_launcher::cef_namespace
