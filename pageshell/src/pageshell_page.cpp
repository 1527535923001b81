/*
 * Routes a Qt WebEngine page's JavaScript dialogs, certificate errors, popups and navigations to
 * the program's PageshellClient, passing along the page's browser reference. When there is no
 * client or dialog handler, or the handler declines a dialog, the page falls back to
 * QWebEnginePage's own behaviour.
 */
#include "pageshell/pageshell_page.h"

#include "pageshell/js_dialog.h"
#include "pageshell/pageshell_client.h"

#include "bridge_closure.h"

#include "toolbox/ksid_blanking.h"
#include "toolbox/log/normal_log.h"

#include <QCoreApplication>

namespace pageshell {
namespace {

// Qt WebEngine asks before-unload as a confirm with this fixed text.
bool isBeforeUnload(const QString& message)
{
    return message
        == QCoreApplication::translate("QWebEnginePage",
            "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

} // namespace

PageshellPage::PageshellPage(
    QWebEngineProfile* profile, PageshellClient* client, const BrowserRef& browser, QObject* parent)
    : QWebEnginePage(profile, parent)
    , client_(client)
    , browser_(browser)
{
}

PageshellPage::~PageshellPage() = default;

void PageshellPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg)
{
    // When OnJSDialog returns false, the dialog is not handled, and Qt shows its own alert.
    const std::shared_ptr<JSDialogHandler> handler = client_ ? client_->GetJSDialogHandler() : nullptr;
    bool ok = false;
    QString text;
    if (!handler
        || !handler->OnJSDialog(browser_, securityOrigin, JSDIALOGTYPE_ALERT, msg, QString(), ok, text))
        QWebEnginePage::javaScriptAlert(securityOrigin, msg);
}

bool PageshellPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg)
{
    const std::shared_ptr<JSDialogHandler> handler = client_ ? client_->GetJSDialogHandler() : nullptr;
    if (!handler)
        return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
    // A before-unload dialog that the handler takes makes the confirm answer false. Any other
    // confirm goes through OnJSDialog, and its ok becomes the answer.
    if (isBeforeUnload(msg) && handler->OnBeforeUnloadDialog(browser_, msg))
        return false;
    bool ok = false;
    QString text;
    if (!handler->OnJSDialog(browser_, securityOrigin, JSDIALOGTYPE_CONFIRM, msg, QString(), ok, text))
        return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
    return ok;
}

bool PageshellPage::javaScriptPrompt(
    const QUrl& securityOrigin, const QString& msg, const QString& defaultValue, QString* result)
{
    const std::shared_ptr<JSDialogHandler> handler = client_ ? client_->GetJSDialogHandler() : nullptr;
    bool ok = false;
    QString text;
    if (!handler
        || !handler->OnJSDialog(browser_, securityOrigin, JSDIALOGTYPE_PROMPT, msg, defaultValue, ok, text))
        return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
    // The prompt's text is copied out only when the handler took the dialog; ok then says whether
    // it was accepted.
    if (result)
        *result = text;
    return ok;
}

bool PageshellPage::certificateError(const QWebEngineCertificateError& error)
{
    // With no client, or when the client returns false, the certificate error is not ignored.
    return client_ && client_->OnCertificateError(browser_, error);
}

// A page whose bridge is closed opens no popup: a document that may have run a script of its own could
// call through it.
QWebEnginePage* PageshellPage::createWindow(WebWindowType)
{
    // The URL is logged through blankKsid before it is written out.
    if (!client_ || client_->bridgeClosure().isClosed(browser_->GetIdentifier())) {
        toolbox::log::NormalLog(QStringLiteral("warning"), QStringLiteral(__FILE__), __LINE__)
            << QStringLiteral("refused a popup of the page [%1]: its bridge is closed")
                   .arg(toolbox::blankKsid(url().toString()));
        return nullptr;
    }
    return client_->CreatePopupPage(nullptr);
}

bool PageshellPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // A true return from OnBeforeBrowse cancels the navigation. Redirects are flagged so the
    // client can tell them apart from other navigation types.
    if (client_ && client_->OnBeforeBrowse(browser_, url, isMainFrame, type == NavigationTypeRedirect))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

} // namespace pageshell
