#pragma once

#include "pageshell/browser.h"
#include "pageshell/js_call.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <mutex>

class QWebEngineCertificateError;
class QWebEngineProfile;
class QUrl;
class QWidget;

namespace pageshell {

class BridgeClosure;
class ContextMenuHandler;
class JSDialogHandler;
class PageshellPage;

class PageshellClientIF
{
public:
    virtual ~PageshellClientIF() = default;
    virtual void CreateBrowser(QWidget* parent, const QRect& rect, const QString& url) = 0;
    virtual void BrowserCreated(const BrowserRef& browser) = 0;
};

// The client shared by every page of a browser program, made by PageshellInitializer::CreateClient. It
// makes the pages, keeps the registry of the widgets' browsers, passes the bridge's calls to the
// program's JavaScript call handler and keeps a list of popups.
//
// Threads: CreateBrowser, the popup list, the window lookups' callers and every virtual hook run on the
// GUI thread; the registry, the handlers and GetAllBrowser may be used from any thread (client lock).
class PageshellClient : public QObject, public PageshellClientIF
{
    Q_OBJECT

public:
    PageshellClient();
    ~PageshellClient() override;

    // Hooks for programs. IsClosing: while true, ClosePopupBrowsers does nothing.
    virtual bool IsClosing();
    // Once for each browser that takes its widget's registry entry, on the GUI thread.
    virtual void SetWindowHook(const BrowserRef& browser);
    // A page's certificate error; true lets the load go on. Default false.
    virtual bool OnCertificateError(const BrowserRef& browser, const QWebEngineCertificateError& error);
    // Before a navigation of the page's main frame or of one of its sub-frames (QWebEnginePage::
    // acceptNavigationRequest), and again at each server redirect of it (isRedirect); true cancels it.
    // Default false: every navigation proceeds.
    virtual bool OnBeforeBrowse(
        const BrowserRef& browser, const QUrl& url, bool isMainFrame, bool isRedirect);
    // After the bridge closed, whether a new top document at this address (one that came in answer to a
    // request) is a page the program may show, which takes calls again. Default: a document of an origin
    // of its own (not about:, data:, javascript: nor file:) that is not a blob's.
    virtual bool IsTrustedTopDocument(const QUrl& address);

    // Without a handler a page gets Qt's standard context menu.
    void SetContextMenuHandler(const std::shared_ptr<ContextMenuHandler>& handler);
    std::shared_ptr<ContextMenuHandler> GetContextMenuHandler() const;
    void SetJsDialogHandler(const std::shared_ptr<JSDialogHandler>& handler);
    std::shared_ptr<JSDialogHandler> GetJSDialogHandler() const;
    void SetJsCallHandler(const JsCallHandlerFunction& handler);
    // The handler of calls the bridge took in and then refused, as the page's bridge closed before they
    // were taken: the program answers each as refused (it runs on TID_FILE, after the calls before it).
    void SetJsCallRefusedHandler(const JsCallHandlerFunction& handler);

    // Makes a page in a view that fills the parent widget and starts loading the URL. The browser is
    // reported later (queued) to BrowserCreated; until then GetBrowser(parent) is null.
    void CreateBrowser(QWidget* parent, const QRect& rect, const QString& url) override;
    // Fills the registry entry of that very page (a popup or developer-tools page has none).
    void BrowserCreated(const BrowserRef& browser) override;

    // Every browser that took an entry, in creation order, also those closed since. Any thread.
    QList<BrowserRef> GetAllBrowser() const;
    BrowserRef GetBrowser(int browserId) const;
    // The browser of the first entry whose widget is this one and still exists; null while pending.
    BrowserRef GetBrowser(QWidget* parent) const;
    int GetBrowserIdentifier(QWidget* parent) const;

    // A bridge call from a page (GUI thread): runs the JavaScript call handler on TID_FILE. False when
    // the name is not a bridge message or no handler is set; then nothing runs. The call's arguments go
    // to the handler as they are, not copied: the message hands them over.
    virtual bool OnProcessMessageReceived(const BrowserRef& browser, ProcessMessage message);
    // A bridge call the page's bridge refused (GUI thread): runs the refused-call handler on TID_FILE, in
    // order with the calls taken. False when the name is not a bridge message or no handler is set.
    bool OnProcessMessageRefused(const BrowserRef& browser, ProcessMessage message);

    void AddPopupBrowser(const BrowserRef& browser);
    void RemovePopBrowser(const BrowserRef& browser);
    bool HasPopupBrowsers() const;
    void ClosePopBrowser(const QString& url);
    void ClosePopupBrowsers();

    // Any thread: emits postMessageSignal, queued to receivers on other threads.
    void PostUIMessage(unsigned int msgId, const QVariant& data);

    void Lock() { clientMutex_.lock(); }
    void Unlock() { clientMutex_.unlock(); }

    // Framework use (GUI thread): a page for a popup window or for a page's developer tools, in a view
    // that is a child of parent (or a top-level window without one). A popup whose first load ends
    // without showing anything (its address refused, or of a scheme nothing serves) closes.
    PageshellPage* CreatePopupPage(QWidget* parent);
    // Framework use (GUI thread): which pages take the bridge's calls; one for every page of the program.
    BridgeClosure& bridgeClosure() { return *bridgeClosure_; }
    PageshellPage* CreateDevToolsPage(const BrowserRef& inspected, QWidget* parent);

signals:
    void postMessageSignal(int msg_id, QVariant data);
    void browserRequest(
        const QString& func_name, pageshell::BrowserRef browser, int frame_id, toolbox::JsListRef arguments);
    void LoadStateChangedSignal(int browser_id, bool is_loading, bool can_go_back, bool can_go_forward);
    // The page asked to close; its view goes right after. GUI thread.
    void CloseRequestedSignal(int browser_id);

private:
    struct Entry
    {
        QPointer<QWidget> window;
        QPointer<PageshellPage> page; // identifies the entry's page until BrowserCreated
        BrowserRef browser;
    };

    PageshellPage* makePage(QWidget* parent, bool popup, bool devTools, const QString& url);

    mutable std::recursive_mutex clientMutex_; // guards registry_, the handlers; Lock/Unlock
    QList<Entry> registry_;
    std::shared_ptr<ContextMenuHandler> contextMenuHandler_;
    std::shared_ptr<JSDialogHandler> jsDialogHandler_;
    JsCallHandlerFunction jsCallHandler_;
    JsCallHandlerFunction jsCallRefusedHandler_;
    QList<BrowserRef> popups_; // GUI thread
    std::unique_ptr<BridgeClosure> bridgeClosure_; // GUI thread
    std::atomic<int> nextBrowserId_ { 1 };
};

} // namespace pageshell

// Queued connections carry them (browserRequest).
Q_DECLARE_METATYPE(pageshell::BrowserRef)
Q_DECLARE_METATYPE(toolbox::JsListRef)
