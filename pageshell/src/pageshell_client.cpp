/*
 * Makes pages with their views and keeps two lists: windows made by CreateBrowser and popups. It
 * also hands bridge calls to the program's handlers. makePage gives each page a Browser with the
 * next id, installs the bridge except on dev-tools pages, and queues BrowserCreated.
 * BrowserCreated fills the registry entry that CreateBrowser appended once makePage returned, then
 * calls SetWindowHook. Handlers and the registry are set and read under clientMutex_, and calls
 * run as JsTasks posted to TID_FILE. The popup list is used without that lock.
 */
#include "pageshell/pageshell_client.h"

#include "bridge_closure.h"
#include "browser_control.h"
#include "context_menu_runner.h"
#include "engine_context.h"
#include "js_bridge_page.h"
#include "pageshell/context_menu.h"
#include "pageshell/engine_thread.h"
#include "pageshell/js_bridge.h"
#include "pageshell/origin.h"
#include "pageshell/pageshell_page.h"

#include <QContextMenuEvent>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace pageshell {
namespace {

// The view of a page; hands its context menu to the client first.
class PageshellView : public QWebEngineView
{
public:
    PageshellView(PageshellClient* client, QWidget* parent)
        : QWebEngineView(parent)
        , client_(client)
    {
    }

protected:
    // The default menu is shown when the view's page is no PageshellPage, the client is gone or no
    // handler is set.
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        auto* page = qobject_cast<PageshellPage*>(this->page());
        const std::shared_ptr<ContextMenuHandler> handler
            = client_ ? client_->GetContextMenuHandler() : nullptr;
        if (!page || !handler) {
            QWebEngineView::contextMenuEvent(event);
            return;
        }
        runContextMenu(page, handler, event->globalPos(), this);
    }

private:
    QPointer<PageshellClient> client_;
};

} // namespace

PageshellClient::PageshellClient()
    : bridgeClosure_(std::make_unique<BridgeClosure>())
{
    // Registered by name so these types can travel as arguments of queued signals.
    qRegisterMetaType<BrowserRef>("pageshell::BrowserRef");
    qRegisterMetaType<toolbox::JsListRef>("toolbox::JsListRef");
}

PageshellClient::~PageshellClient() = default;

bool PageshellClient::IsClosing()
{
    // The base client never reports closing, so ClosePopupBrowsers always goes on here.
    return false;
}

void PageshellClient::SetWindowHook(const BrowserRef&) { }

bool PageshellClient::OnCertificateError(const BrowserRef&, const QWebEngineCertificateError&)
{
    return false;
}

bool PageshellClient::OnBeforeBrowse(const BrowserRef&, const QUrl&, bool, bool)
{
    return false;
}

bool PageshellClient::IsTrustedTopDocument(const QUrl& address)
{
    return address.scheme().compare(QLatin1String("blob"), Qt::CaseInsensitive) != 0
        && !Origin::of(address).isOpaque();
}

void PageshellClient::SetContextMenuHandler(const std::shared_ptr<ContextMenuHandler>& handler)
{
    std::lock_guard<std::recursive_mutex> lock(clientMutex_);
    contextMenuHandler_ = handler;
}

std::shared_ptr<ContextMenuHandler> PageshellClient::GetContextMenuHandler() const
{
    std::lock_guard<std::recursive_mutex> lock(clientMutex_);
    return contextMenuHandler_;
}

void PageshellClient::SetJsDialogHandler(const std::shared_ptr<JSDialogHandler>& handler)
{
    std::lock_guard<std::recursive_mutex> lock(clientMutex_);
    jsDialogHandler_ = handler;
}

std::shared_ptr<JSDialogHandler> PageshellClient::GetJSDialogHandler() const
{
    std::lock_guard<std::recursive_mutex> lock(clientMutex_);
    return jsDialogHandler_;
}

void PageshellClient::SetJsCallHandler(const JsCallHandlerFunction& handler)
{
    std::lock_guard<std::recursive_mutex> lock(clientMutex_);
    jsCallHandler_ = handler;
}

void PageshellClient::SetJsCallRefusedHandler(const JsCallHandlerFunction& handler)
{
    std::lock_guard<std::recursive_mutex> lock(clientMutex_);
    jsCallRefusedHandler_ = handler;
}

PageshellPage* PageshellClient::makePage(QWidget* parent, bool popup, bool devTools, const QString& url)
{
    // Ids count up from nextBrowserId_ for the client's whole life, one per page, dev-tools pages
    // included.
    const BrowserRef browser = std::make_shared<Browser>(nextBrowserId_++, popup);
    auto* view = new PageshellView(this, parent);
    // Without a profile in the engine context, pages share the default profile.
    QWebEngineProfile* profile
        = engineContext().profile ? engineContext().profile : QWebEngineProfile::defaultProfile();
    auto* page = new PageshellPage(profile, this, browser, view);
    page->settings()->setDefaultTextEncoding(QStringLiteral("UTF-8"));
    page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    page->setBackgroundColor(engineContext().backgroundColor);
    // A dev-tools page gets no bridge, so its documents can make no calls.
    if (!devTools)
        installJsBridge(page, this, browser, engineContext().jsFunctionNames);
    BrowserControl::attach(browser, page);
    view->setPage(page);
    if (parent) {
        // A parent without a layout gets a margin-free vertical one, so the view fills it; the
        // rect is not used.
        if (!parent->layout()) {
            auto* layout = new QVBoxLayout(parent);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        parent->layout()->addWidget(view);
    }
    // A page asking to close (window.close, or a close request it did not refuse) closes its view; the
    // widget that shows it in a window of the program's hears of it first, to close that window.
    const int browserId = browser->GetIdentifier();
    connect(page, &QWebEnginePage::windowCloseRequested, view, [this, view, browserId] {
        emit CloseRequestedSignal(browserId);
        if (view->isWindow())
            view->close();
        // Deferred, because the view is still inside the page's signal.
        view->deleteLater();
    });
    if (!url.isEmpty())
        page->load(QUrl(url));
    // Queued so that BrowserCreated runs after makePage returns and CreateBrowser has appended the
    // entry it fills. Called at once, it would find no entry.
    QMetaObject::invokeMethod(
        this, [this, browser] { BrowserCreated(browser); }, Qt::QueuedConnection);
    return page;
}

void PageshellClient::CreateBrowser(QWidget* parent, const QRect& rect, const QString& url)
{
    Q_UNUSED(rect) // the view fills its widget
    PageshellPage* page = makePage(parent, false, false, QString());
    {
        std::lock_guard<std::recursive_mutex> lock(clientMutex_);
        // The entry's browser stays null until BrowserCreated fills it, so GetBrowser and
        // GetAllBrowser skip it until then.
        registry_.append({ parent, page, nullptr });
    }
    // Loaded only after the entry is in the registry.
    page->load(QUrl(url));
}

PageshellPage* PageshellClient::CreatePopupPage(QWidget* parent)
{
    PageshellPage* page = makePage(parent, true, false, QString());
    QWidget* view = page->view();
    // Closing the popup's window deletes its view.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->resize(800, 600);
    view->show();
    // A popup whose first address was refused, or led nowhere (an unknown scheme), has shown nothing and
    // never will: an empty window would stay.
    const BrowserRef browser = page->browser();
    connect(page, &QWebEnginePage::loadFinished, page, [page, browser](bool ok) {
        // An empty history means no document ever committed in this page.
        if (!ok && page->history()->count() == 0)
            browser->CloseBrowser(true);
    });
    return page;
}

PageshellPage* PageshellClient::CreateDevToolsPage(const BrowserRef& inspected, QWidget* parent)
{
    // Null when there is no inspected page to attach to.
    if (!inspected || !inspected->page())
        return nullptr;
    PageshellPage* page = makePage(parent, false, true, QString());
    inspected->page()->setDevToolsPage(page);
    return page;
}

void PageshellClient::BrowserCreated(const BrowserRef& browser)
{
    // Takes the first entry still waiting whose page carries this very browser. Dev-tools pages
    // have no entry and are not popups, so they get no hook.
    bool filled = false;
    {
        std::lock_guard<std::recursive_mutex> lock(clientMutex_);
        for (Entry& entry : registry_) {
            if (!entry.browser && entry.page && entry.page->browser() == browser) {
                entry.browser = browser;
                filled = true;
                break;
            }
        }
    }
    // Popups have no registry entry but need the same per-page setup (logins, keys, schemes).
    if (filled || browser->IsPopup())
        SetWindowHook(browser);
}

QList<BrowserRef> PageshellClient::GetAllBrowser() const
{
    std::lock_guard<std::recursive_mutex> lock(clientMutex_);
    // Lists only entries BrowserCreated has filled.
    QList<BrowserRef> browsers;
    for (const Entry& entry : registry_) {
        if (entry.browser)
            browsers << entry.browser;
    }
    return browsers;
}

BrowserRef PageshellClient::GetBrowser(int browserId) const
{
    std::lock_guard<std::recursive_mutex> lock(clientMutex_);
    for (const Entry& entry : registry_) {
        if (entry.browser && entry.browser->GetIdentifier() == browserId)
            return entry.browser;
    }
    // Null when no filled entry has the id.
    return nullptr;
}

BrowserRef PageshellClient::GetBrowser(QWidget* parent) const
{
    if (!parent)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(clientMutex_);
    for (const Entry& entry : registry_) {
        // A gone widget's address may be reused by a new one: its entry matches nothing.
        if (entry.window && entry.window.data() == parent)
            return entry.browser;
    }
    return nullptr;
}

int PageshellClient::GetBrowserIdentifier(QWidget* parent) const
{
    const BrowserRef browser = GetBrowser(parent);
    // -1 when the widget has no filled entry.
    return browser ? browser->GetIdentifier() : -1;
}

bool PageshellClient::OnProcessMessageReceived(const BrowserRef& browser, ProcessMessage message)
{
    // The message moves into the task. The handler is copied under the lock and called outside it,
    // so a handler set later does not reach this call.
    auto task = std::make_shared<jsapi::JsTask>(browser, std::move(message));
    JsCallHandlerFunction handler;
    {
        std::lock_guard<std::recursive_mutex> lock(clientMutex_);
        handler = jsCallHandler_;
    }
    // False for an invalid message or when no handler is set; otherwise whatever PostTask returns.
    if (!task->isValid() || !handler)
        return false;
    task->setHandler(handler);
    return PostTask(TID_FILE, [task] { task->Execute(); });
}

bool PageshellClient::OnProcessMessageRefused(const BrowserRef& browser, ProcessMessage message)
{
    // Refused calls take the same path, through the handler set for refusals.
    auto task = std::make_shared<jsapi::JsTask>(browser, std::move(message));
    JsCallHandlerFunction handler;
    {
        std::lock_guard<std::recursive_mutex> lock(clientMutex_);
        handler = jsCallRefusedHandler_;
    }
    if (!task->isValid() || !handler)
        return false;
    task->setHandler(handler);
    return PostTask(TID_FILE, [task] { task->Execute(); });
}

void PageshellClient::AddPopupBrowser(const BrowserRef& browser)
{
    // Null is ignored. The same browser may be added more than once.
    if (browser)
        popups_.append(browser);
}

void PageshellClient::RemovePopBrowser(const BrowserRef& browser)
{
    for (int i = 0; i < popups_.size(); ++i) {
        // Removes only the first entry that is the same browser.
        if (popups_.at(i)->IsSame(browser)) {
            popups_.removeAt(i);
            return;
        }
    }
}

bool PageshellClient::HasPopupBrowsers() const
{
    return !popups_.isEmpty();
}

void PageshellClient::ClosePopBrowser(const QString& url)
{
    for (int i = 0; i < popups_.size(); ++i) {
        const BrowserRef popup = popups_.at(i);
        const FrameRef frame = popup->GetMainFrame();
        const QString popupUrl = frame ? frame->GetURL() : QString();
        // An exact match with the main frame's address. Only the first matching popup is closed,
        // with false, and dropped from the list.
        if (popupUrl == url) {
            popup->CloseBrowser(false);
            popups_.removeAt(i);
            return;
        }
    }
}

void PageshellClient::ClosePopupBrowsers()
{
    if (IsClosing() || popups_.isEmpty())
        return;
    for (const BrowserRef& popup : popups_) {
        // Only entries that report being a popup are closed, each with true; the list keeps its
        // entries here.
        if (popup->IsPopup())
            popup->CloseBrowser(true);
    }
}

void PageshellClient::PostUIMessage(unsigned int msgId, const QVariant& data)
{
    // The id is cast to int for the signal.
    emit postMessageSignal(static_cast<int>(msgId), data);
}

} // namespace pageshell
