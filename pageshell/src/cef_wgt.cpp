/*
 * Hosts one page of the client inside a Qt widget. The constructor asks the client to create a
 * browser under an inner widget, and every later call finds that browser again through the client
 * by that inner widget, so most methods do nothing while there is no client or no browser yet.
 * Load-state and close-request signals from the client are filtered to this widget's browser id
 * before they are passed on. Resizes and finished loads fit the page's view to the inner widget. A
 * developer-tools window is made on the first request and closed when this widget hides, closes or
 * is destroyed, and the utility functions at the end go from a browser back to its hosting widget.
 */
#include "pageshell/cef_wgt.h"

#include "pageshell/pageshell_client.h"
#include "pageshell/pageshell_initializer.h"
#include "pageshell/pageshell_page.h"

#include <QEvent>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace ui {

// The inner widget and any loading widget share grid cell (0,0), so a loading widget set later
// lies over the page. The client must be taken before initCefClient, which does nothing without
// one. The queued connection makes a tools request run later from the event loop, not inside the
// caller.
CefWgt::CefWgt(const QString& url, pageshell::PageshellInitializer* initializer, QWidget* parent)
    : QWidget(parent)
    , innerWidget_(new QWidget(this))
    , layout_(new QGridLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(innerWidget_, 0, 0, 1, 1);
    if (initializer)
        client_ = initializer->GetClient();
    initCefClient(url);
    connect(
        this, &CefWgt::setDevViewerVisibleSignal, this, &CefWgt::setDevViewerVisible, Qt::QueuedConnection);
    installEventFilter(this);
}

// The tools window goes first, while the inspected browser still exists, because its destructor
// clears the inspected page's devtools page.
CefWgt::~CefWgt()
{
    if (devToolWgt_) {
        devToolWgt_->close();
        delete devToolWgt_;
        devToolWgt_ = nullptr;
    }
    if (client_) {
        if (const pageshell::BrowserRef browser = this->browser())
            browser->CloseBrowser(true);
        client_.reset();
    }
}

void CefWgt::initCefClient(const QString& url)
{
    if (!client_)
        return;
    // The fixed rectangle is only a starting size: updateCefGeo later sets the view to the inner
    // widget's rect.
    client_->CreateBrowser(innerWidget_, QRect(0, 0, 1000, 800), url);
    connect(client_.get(), &pageshell::PageshellClient::LoadStateChangedSignal, this,
        &CefWgt::loadStateChangedSlot);
    // The client's signal carries any browser's id, so only a request for this widget's browser is
    // passed on.
    connect(client_.get(), &pageshell::PageshellClient::CloseRequestedSignal, this, [this](int browserId) {
        if (browserId == client_->GetBrowserIdentifier(innerWidget_))
            emit pageCloseRequested();
    });
}

// The browser is not stored: it is looked up through the client by the inner widget on each call.
// It is null without a client or before one was created.
pageshell::BrowserRef CefWgt::browser() const
{
    return client_ ? client_->GetBrowser(innerWidget_) : nullptr;
}

// Returns false when there is no browser or main frame yet; true only means the load was
// requested.
bool CefWgt::loadUrl(const QString& url)
{
    const pageshell::BrowserRef browser = this->browser();
    if (!browser)
        return false;
    const pageshell::FrameRef frame = browser->GetMainFrame();
    if (!frame)
        return false;
    frame->LoadURL(url);
    return true;
}

void CefWgt::setJsCallHandler(const pageshell::JsCallHandlerFunction& handler)
{
    if (client_)
        client_->SetJsCallHandler(handler);
}

void CefWgt::setJsCallRefusedHandler(const pageshell::JsCallHandlerFunction& handler)
{
    if (client_)
        client_->SetJsCallRefusedHandler(handler);
}

void CefWgt::backSlot()
{
    if (const pageshell::BrowserRef browser = this->browser())
        browser->GoBack();
}

void CefWgt::forwardSlot()
{
    if (const pageshell::BrowserRef browser = this->browser())
        browser->GoForward();
}

void CefWgt::refreshSlot()
{
    if (const pageshell::BrowserRef browser = this->browser())
        browser->Reload();
}

// Reports for other browsers of the same client are ignored. When loading ends the view is fitted
// again before the loading widget is hidden and the state is passed on.
void CefWgt::loadStateChangedSlot(int browser_id, bool is_loading, bool can_go_back, bool can_go_forward)
{
    if (!client_ || browser_id != client_->GetBrowserIdentifier(innerWidget_))
        return;
    loading_ = is_loading;
    if (!is_loading)
        updateCefGeo();
    updateLoadingWidgetVisible(is_loading);
    emit loadStateChangedSignal(is_loading, can_go_back, can_go_forward);
}

void CefWgt::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (client_)
        updateCefGeo();
}

// The view fills the inner widget exactly; the engine draws no frame of its own to hide.
void CefWgt::updateCefGeo()
{
    const pageshell::BrowserRef browser = this->browser();
    if (!browser || !browser->page() || !browser->page()->view())
        return;
    browser->page()->view()->setGeometry(innerWidget_->rect());
}

// The old widget is hidden and taken out of the layout but not deleted. The new one starts hidden
// and is shown only while a load runs.
void CefWgt::setLoadingWidget(QWidget* widget)
{
    if (loadingWidget_) {
        loadingWidget_->hide();
        layout_->removeWidget(loadingWidget_);
    }
    loadingWidget_ = widget;
    if (loadingWidget_) {
        loadingWidget_->hide();
        layout_->addWidget(loadingWidget_, 0, 0, 1, 1);
    }
}

void CefWgt::updateLoadingWidgetVisible(bool visible)
{
    if (loadingWidget_)
        loadingWidget_->setVisible(visible);
}

bool CefWgt::devToolVisible() const
{
    return devToolWgt_ && devToolWgt_->isVisible();
}

void CefWgt::showDevToolWindow()
{
    emit setDevViewerVisibleSignal(true);
}

void CefWgt::setDevViewerVisible(bool isVisible)
{
    // The tools inspect an existing page: before the browser exists there is nothing to show.
    if (!devToolWgt_ && client_) {
        const pageshell::BrowserRef browser = this->browser();
        if (!browser || !browser->page())
            return;
        // The tools window is made once and kept, so later calls only show or hide it.
        devToolWgt_ = new CefDevToolWgt(client_, browser);
        devToolWgt_->setWindowTitle(QStringLiteral("开发者工具"));
    }
    if (devToolWgt_)
        devToolWgt_->setVisible(isVisible);
}

// Closing the tools window here keeps the pointer, so the next request shows the same window
// again.
bool CefWgt::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && (event->type() == QEvent::Hide || event->type() == QEvent::Close) && devToolWgt_)
        devToolWgt_->close();
    return QWidget::eventFilter(watched, event);
}

// The browser's view sits in the inner widget, whose parent is the CefWgt. The result is null when
// the browser has no view or the host's parent is not a CefWgt.
CefWgt* CefWgt::fromBrowser(const pageshell::BrowserRef& browser)
{
    QWidget* host = pageshell::utility::getBrowserHostWidget(browser);
    return host ? qobject_cast<CefWgt*>(host->parentWidget()) : nullptr;
}

// It keeps the client and the inspected browser so that its destructor can detach itself from the
// inspected page.
CefDevToolWgt::CefDevToolWgt(const std::shared_ptr<pageshell::PageshellClient>& client,
    const pageshell::BrowserRef& inspected, QWidget* parent)
    : QWidget(parent)
    , client_(client)
    , inspected_(inspected)
{
    resize(300, 400);
    client_->CreateDevToolsPage(inspected_, this);
}

CefDevToolWgt::~CefDevToolWgt()
{
    if (inspected_ && inspected_->page())
        inspected_->page()->setDevToolsPage(nullptr);
}

} // namespace ui

namespace pageshell::utility {

QWidget* getBrowserHostWidget(const BrowserRef& browser)
{
    if (!browser || !browser->page() || !browser->page()->view())
        return nullptr;
    return browser->page()->view()->parentWidget();
}

// The client is only checked for null. The window comes from the widget that hosts the browser,
// and nothing happens for a browser hosted anywhere else.
void OpenDevtoolsBrowser(const BrowserRef& browser, const std::shared_ptr<PageshellClient>& client)
{
    if (!browser || !client)
        return;
    if (ui::CefWgt* widget = ui::CefWgt::fromBrowser(browser))
        widget->showDevToolWindow();
}

void OpenPopupBrowser(const QString& url, const BrowserRef& browser)
{
    if (!browser)
        return;
    const FrameRef frame = browser->GetMainFrame();
    if (!frame)
        return;
    // JSON quoting makes the URL one script string whatever it holds.
    const QString literal
        = QString::fromUtf8(QJsonDocument(QJsonArray { url }).toJson(QJsonDocument::Compact));
    // Element [0] of the one-element JSON array is the URL. The popup is opened by the page's own
    // window.open with the fixed features width=60,height=90.
    frame->ExecuteJavaScript(
        QStringLiteral("window.open(%1[0], '_blank', 'width=60,height=90');").arg(literal),
        QStringLiteral("about:blank"), 0);
}

} // namespace pageshell::utility
