#pragma once

#include <pageshell/pageshell_client.h>

#include <QUrl>

class QWebEnginePage;

namespace cefclient {

// The one browser client of the main program: every view (main window, settings, web dialogs) uses
// it. Its handlers are installed by the constructor. GUI thread, as its base.
//
// The engine runs without same-origin checks (the application calls its servers across origins), so
// the client keeps pages where that is safe: top-level pages only on the trusted origins
// (TrustedOrigins; other web addresses open in the system browser, the start address's first load
// follows its server's redirects), no frame anywhere on schemes that reach the machine (file:, unknown
// schemes), and no frame of another origin at all (FrameGuard).
class Client : public pageshell::PageshellClient
{
    Q_OBJECT

public:
    Client();

    // No page of the main program is ever reported as closing, so popups are always cleaned up.
    bool IsClosing() override;
    // Per page: unknown schemes never reach the desktop, logins asked by servers are refused, and a
    // failed load shows the web application's error page.
    void SetWindowHook(const pageshell::BrowserRef& browser) override;
    bool OnBeforeBrowse(
        const pageshell::BrowserRef& browser, const QUrl& url, bool isMainFrame, bool isRedirect) override;
    // After a close of the page bridge, only a page of the trusted origins from a server or the web
    // application's own scheme takes calls again: not a blob, a data: or a javascript: document, whatever
    // origin the engine gives it.
    bool IsTrustedTopDocument(const QUrl& address) override;

private:
    void showErrorPage(QWebEnginePage* page);
};

} // namespace cefclient
