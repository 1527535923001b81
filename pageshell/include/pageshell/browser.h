#pragma once

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QWebEnginePage>

namespace pageshell {

class Browser;
class Frame;
using BrowserRef = std::shared_ptr<Browser>;
using FrameRef = std::shared_ptr<Frame>;

// One frame of a page: the main frame (id 1) or a sub-frame document that the call bridge reported
// (a random id >= 2). Any thread. Actions are posted to the GUI thread and do nothing once the page or
// the frame is gone.
class Frame
{
public:
    Frame(const std::weak_ptr<Browser>& browser, int id);

    int GetIdentifier() const { return id_; }
    bool IsMain() const { return id_ == 1; }
    // False once the page has closed or the sub-frame document has gone.
    bool IsValid() const;
    BrowserRef GetBrowser() const { return browser_.lock(); }
    // The main frame's URL; a sub-frame's origin as the page's top frame saw it.
    QString GetURL() const;

    // Main frame: runs the text as it is. Sub-frame: only the reply form
    // "__kivra__sendToJavascript__(<JSON>)" can be run, because another origin's document cannot be
    // scripted from outside; its JSON is delivered to that document's __kivra__sendToJavascript__.
    // Any other text is dropped. scriptUrl and startLine only name the script in the engine's messages.
    void ExecuteJavaScript(const QString& code, const QString& scriptUrl = QString(), int startLine = 0);
    // Hands a reply's JSON to the frame's document (its __kivra__sendToJavascript__) while the top document
    // named document (JsCallOrigin::document) still stands, and never to a document that replaced it. done,
    // when set, runs once on the GUI thread: true once the document took the reply, false when it went
    // first (the page closed or loaded anew, the frame navigated, or the render process went).
    void Reply(const QString& document, const QString& json, const std::function<void(bool)>& done = {});
    // Main frame only; a sub-frame ignores it.
    void LoadURL(const QString& url);

private:
    std::weak_ptr<Browser> browser_;
    int id_;
};

// A page shown by the engine: a widget's view, a popup or a developer-tools page. Queries read state
// cached under a lock, so any thread may ask; actions are posted to the GUI thread and do nothing once
// the page has closed. Made by PageshellClient only.
class Browser : public std::enable_shared_from_this<Browser>
{
public:
    Browser(int id, bool isPopup);
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    int GetIdentifier() const { return id_; }
    bool IsPopup() const { return popup_; }
    bool IsSame(const BrowserRef& other) const { return other.get() == this; }
    bool IsClosed() const;
    bool IsLoading() const;
    bool CanGoBack() const;
    bool CanGoForward() const;
    QString GetURL() const;

    // Null once the page has closed.
    FrameRef GetMainFrame();
    // Null for a closed page and for a frame id no live document has.
    FrameRef GetFrame(int id);
    QList<int> GetFrameIdentifiers() const;
    // Whether the top document of that name (JsCallOrigin::document) is the page's document now, as far
    // as the bridge knows: false once another one replaced it or the render process went.
    bool HasDocument(const QString& document) const;

    void GoBack();
    void GoForward();
    void Reload();
    void ReloadIgnoreCache();
    void StopLoad();
    // Closes the page and its view. Without force the page's before-unload handler may keep it open.
    void CloseBrowser(bool force);

    // GUI thread only: the engine's page, null once it has closed.
    QWebEnginePage* page() const { return page_; }

private:
    friend class BrowserControl;
    friend class Frame;
    struct FrameState
    {
        QString origin;
    };

    template <class Action> void post(Action action);

    // A reply handed to the engine whose outcome is not known yet. GUI thread.
    struct PendingReply
    {
        std::function<void(bool)> done;
        bool finished = false;
        void finish(bool delivered);
    };

    const int id_;
    const bool popup_;
    QPointer<QWebEnginePage> page_; // set once on the GUI thread, read there only

    mutable std::mutex stateMutex_; // guards the fields below
    bool closed_ = false;
    bool loading_ = false;
    bool canGoBack_ = false;
    bool canGoForward_ = false;
    QString url_;
    QMap<int, FrameState> subFrames_;
    QString topDocument_;

    std::vector<std::shared_ptr<PendingReply>> pendingReplies_; // GUI thread
};

} // namespace pageshell
