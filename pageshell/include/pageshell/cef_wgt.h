#pragma once

#include "pageshell/browser.h"
#include "pageshell/js_call.h"

#include <QWidget>

#include <memory>

class QGridLayout;

namespace pageshell {
class PageshellClient;
class PageshellInitializer;
} // namespace pageshell

namespace ui {

class CefDevToolWgt;

// Shows one page of the client in an inner widget, follows its loading state and opens its developer
// tools. The browser is never kept here: it is looked up by the inner widget, so it is null until the
// client reports it. GUI thread.
class CefWgt : public QWidget
{
    Q_OBJECT

public:
    CefWgt(const QString& url, pageshell::PageshellInitializer* initializer, QWidget* parent = nullptr);
    ~CefWgt() override;

    // False without a client or while the browser is still being created.
    bool loadUrl(const QString& url);
    void setJsCallHandler(const pageshell::JsCallHandlerFunction& handler);
    void setJsCallRefusedHandler(const pageshell::JsCallHandlerFunction& handler);
    // Shown over the page exactly while it loads; not owned.
    void setLoadingWidget(QWidget* widget);
    std::shared_ptr<pageshell::PageshellClient> client() const { return client_; }
    bool devToolVisible() const;
    void showDevToolWindow();
    pageshell::BrowserRef browser() const;

    static CefWgt* fromBrowser(const pageshell::BrowserRef& browser);

signals:
    void loadStateChangedSignal(bool is_loading, bool can_go_back, bool can_go_forward);
    void setDevViewerVisibleSignal(bool isVisible);
    // The page asked to close (window.close); the window that holds this widget decides what closes.
    void pageCloseRequested();

public slots:
    void backSlot();
    void forwardSlot();
    void refreshSlot();
    void loadStateChangedSlot(int browser_id, bool is_loading, bool can_go_back, bool can_go_forward);
    void updateCefGeo();
    void setDevViewerVisible(bool isVisible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void initCefClient(const QString& url);
    void updateLoadingWidgetVisible(bool visible);

    std::shared_ptr<pageshell::PageshellClient> client_;
    CefDevToolWgt* devToolWgt_ = nullptr; // owned; top-level
    QWidget* innerWidget_;
    QWidget* loadingWidget_ = nullptr;
    bool loading_ = true;
    QGridLayout* layout_;
};

// A top-level window showing the developer tools of one page.
class CefDevToolWgt : public QWidget
{
    Q_OBJECT

public:
    CefDevToolWgt(const std::shared_ptr<pageshell::PageshellClient>& client,
        const pageshell::BrowserRef& inspected, QWidget* parent = nullptr);
    ~CefDevToolWgt() override;

private:
    std::shared_ptr<pageshell::PageshellClient> client_;
    pageshell::BrowserRef inspected_;
};

} // namespace ui

namespace pageshell::utility {

// GUI thread. The widget that holds the browser's view, or null.
QWidget* getBrowserHostWidget(const BrowserRef& browser);
void OpenDevtoolsBrowser(const BrowserRef& browser, const std::shared_ptr<PageshellClient>& client);
// Opens the URL in a popup window from the page (window.open, "_blank", "width=60,height=90").
void OpenPopupBrowser(const QString& url, const BrowserRef& browser);

} // namespace pageshell::utility
