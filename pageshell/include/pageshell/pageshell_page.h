#pragma once

#include "pageshell/browser.h"
#include "pageshell/pageshell_client.h"

#include <QPointer>
#include <QWebEnginePage>

#include <memory>

namespace pageshell {

// A page with the client's overrides: dialogs go to the client's JSDialogHandler (or Qt's boxes),
// certificate errors to the client, new windows become popup pages. GUI thread.
class PageshellPage : public QWebEnginePage
{
    Q_OBJECT

public:
    PageshellPage(QWebEngineProfile* profile, PageshellClient* client, const BrowserRef& browser,
        QObject* parent = nullptr);
    ~PageshellPage() override;

    BrowserRef browser() const { return browser_; }

protected:
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
        QString* result) override;
    bool certificateError(const QWebEngineCertificateError& error) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    // A popup may outlive the client (the widgets and the initializer hold it, popups do not).
    QPointer<PageshellClient> client_;
    BrowserRef browser_;
};

} // namespace pageshell
