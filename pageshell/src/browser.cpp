/*
 * Implements Browser and Frame, handles over a QWebEnginePage that any thread may hold, and the
 * BrowserControl hooks that feed them. Browser mirrors the page's address, history and loading
 * state under stateMutex_; every action on the page is posted to the GUI thread and runs only if
 * the browser and its page still exist then. Frame 1 is the main frame; other frames count only
 * while setFrameAlive keeps them in subFrames_. A reply to a document waits in pendingReplies_ and
 * finishes once: with the script's result, or as undelivered when the page or its render process
 * goes.
 */
#include "pageshell/browser.h"

#include "browser_control.h"
#include "js_bridge_page.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>

namespace pageshell {
namespace {

// A script for a sub-frame is sent only when it is a call to this function; anything else is
// dropped.
const QString replyPrefix = QStringLiteral("__kivra__sendToJavascript__(");

// Runs the action on the GUI thread, after what is already queued there.
template <class Action> void postToGui(Action action)
{
    // Without an application instance the action is dropped and never runs.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(action), Qt::QueuedConnection);
}

// The JSON of a reply script, or an empty text when the script is something else.
QString replyPayload(const QString& code)
{
    const QString text = code.trimmed();
    if (!text.startsWith(replyPrefix) || !text.endsWith(QLatin1Char(')')))
        return QString();
    // Drops the prefix and the closing parenthesis: "__kivra__sendToJavascript__({"a":1}) " trims
    // to the call and yields {"a":1}.
    return text.mid(replyPrefix.size(), text.size() - replyPrefix.size() - 1);
}

} // namespace

Frame::Frame(const std::weak_ptr<Browser>& browser, int id)
    : browser_(browser)
    , id_(id)
{
}

bool Frame::IsValid() const
{
    const BrowserRef browser = browser_.lock();
    // A closed browser makes every frame invalid, even one whose id is still recorded.
    if (!browser || browser->IsClosed())
        return false;
    return IsMain() || BrowserControl::hasFrame(browser, id_);
}

QString Frame::GetURL() const
{
    const BrowserRef browser = browser_.lock();
    if (!browser)
        return QString();
    // A sub-frame's URL is the origin recorded by setFrameAlive, empty when the frame is unknown.
    return IsMain() ? browser->GetURL() : BrowserControl::frameOrigin(browser, id_);
}

void Frame::ExecuteJavaScript(const QString& code, const QString& scriptUrl, int startLine)
{
    Q_UNUSED(scriptUrl)
    Q_UNUSED(startLine)
    const std::weak_ptr<Browser> weak = browser_;
    const int id = id_;
    if (IsMain()) {
        // The main frame gets the code as given, in the page's main world.
        postToGui([weak, code] {
            const BrowserRef browser = weak.lock();
            if (browser && browser->page())
                browser->page()->runJavaScript(code, QWebEngineScript::MainWorld);
        });
        return;
    }
    const QString payload = replyPayload(code);
    // The reply's JSON travels as a string literal: the sub-frame parses it itself.
    if (payload.isEmpty() || QJsonDocument::fromJson(QByteArray("[") + payload.toUtf8() + "]").isNull())
        return;
    // A one-element JSON array escapes the text as a string: {"a":1} becomes ["{\"a\":1}"], and
    // [0] in the script takes the string back out.
    const QString literal
        = QString::fromUtf8(QJsonDocument(QJsonArray { payload }).toJson(QJsonDocument::Compact));
    const QString script = QStringLiteral("window.__kivra_bridge__ && __kivra_bridge__.deliver(%1, %2[0]);")
                               .arg(id)
                               .arg(literal);
    postToGui([weak, id, script] {
        const BrowserRef browser = weak.lock();
        // The frame is checked again when the action runs, as it may have gone after the post.
        if (browser && browser->page() && BrowserControl::hasFrame(browser, id))
            browser->page()->runJavaScript(script, bridgeGuardWorld);
    });
}

void Frame::Reply(const QString& document, const QString& json, const std::function<void(bool)>& done)
{
    // The posted action, the script's callback and pendingReplies_ share this reply; finish runs
    // done only for the first of them.
    auto pending = std::make_shared<Browser::PendingReply>();
    pending->done = done;
    // The reply's JSON travels as a string literal: the document parses it itself.
    const QString literal
        = QString::fromUtf8(QJsonDocument(QJsonArray { json }).toJson(QJsonDocument::Compact));
    // Yields true only when the bridge exists and answer returns exactly true; any other result
    // finishes the reply as undelivered.
    const QString script
        = QStringLiteral("window.__kivra_bridge__ !== undefined && __kivra_bridge__.answer(%1, %2[0], %3[0]) "
                         "=== true")
              .arg(QString::number(id_), literal,
                  QString::fromUtf8(QJsonDocument(QJsonArray { document }).toJson(QJsonDocument::Compact)));
    const std::weak_ptr<Browser> weak = browser_;
    const int id = id_;
    postToGui([weak, id, document, script, pending] {
        const BrowserRef browser = weak.lock();
        // Undelivered when the browser or page is gone, the top document is no longer the one the
        // call came from, or the sub-frame went.
        if (!browser || !browser->page() || !browser->HasDocument(document)
            || (id != 1 && !BrowserControl::hasFrame(browser, id))) {
            pending->finish(false);
            return;
        }
        // The engine answers a script sent to a render process that went only when the page goes:
        // renderProcessGone settles it first.
        auto& replies = browser->pendingReplies_;
        // Finished replies are pruned on each send, so the list holds only those still waiting.
        replies.erase(
            std::remove_if(replies.begin(), replies.end(),
                [](const std::shared_ptr<Browser::PendingReply>& reply) { return reply->finished; }),
            replies.end());
        replies.push_back(pending);
        browser->page()->runJavaScript(script, bridgeGuardWorld,
            [pending](const QVariant& delivered) { pending->finish(delivered.toBool()); });
    });
}

void Browser::PendingReply::finish(bool delivered)
{
    // A reply settled by settleReplies ignores the script's later answer, and the other way round.
    if (finished)
        return;
    finished = true;
    if (done)
        done(delivered);
}

void Frame::LoadURL(const QString& url)
{
    // Only the main frame navigates; the call is ignored on a sub-frame.
    if (!IsMain())
        return;
    const std::weak_ptr<Browser> weak = browser_;
    postToGui([weak, url] {
        const BrowserRef browser = weak.lock();
        if (browser && browser->page())
            browser->page()->load(QUrl(url));
    });
}

Browser::Browser(int id, bool isPopup)
    : id_(id)
    , popup_(isPopup)
{
}

bool Browser::IsClosed() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return closed_;
}

bool Browser::IsLoading() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return loading_;
}

bool Browser::CanGoBack() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return canGoBack_;
}

bool Browser::CanGoForward() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return canGoForward_;
}

QString Browser::GetURL() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return url_;
}

FrameRef Browser::GetMainFrame()
{
    // A closed browser hands out no frames.
    if (IsClosed())
        return nullptr;
    return std::make_shared<Frame>(weak_from_this(), 1);
}

FrameRef Browser::GetFrame(int id)
{
    if (IsClosed())
        return nullptr;
    if (id == 1)
        return GetMainFrame();
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // The lock covers only the lookup; the frame is made outside it.
        if (!subFrames_.contains(id))
            return nullptr;
    }
    return std::make_shared<Frame>(weak_from_this(), id);
}

QList<int> Browser::GetFrameIdentifiers() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (closed_)
        return {};
    // The main frame's id 1 comes first, then those of the known sub-frames.
    return QList<int> { 1 } + subFrames_.keys();
}

bool Browser::HasDocument(const QString& document) const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    // An empty document never matches, so nothing is delivered while no top document is known.
    return !closed_ && !document.isEmpty() && document == topDocument_;
}

template <class Action> void Browser::post(Action action)
{
    const std::weak_ptr<Browser> weak = weak_from_this();
    postToGui([weak, action] {
        const BrowserRef browser = weak.lock();
        // Checked on the GUI thread: a browser or page destroyed between posting and running makes
        // the action do nothing.
        if (browser && browser->page_)
            action(browser->page_.data());
    });
}

void Browser::GoBack()
{
    post([](QWebEnginePage* page) { page->triggerAction(QWebEnginePage::Back); });
}

void Browser::GoForward()
{
    post([](QWebEnginePage* page) { page->triggerAction(QWebEnginePage::Forward); });
}

void Browser::Reload()
{
    post([](QWebEnginePage* page) { page->triggerAction(QWebEnginePage::Reload); });
}

void Browser::ReloadIgnoreCache()
{
    post([](QWebEnginePage* page) { page->triggerAction(QWebEnginePage::ReloadAndBypassCache); });
}

void Browser::StopLoad()
{
    post([](QWebEnginePage* page) { page->triggerAction(QWebEnginePage::Stop); });
}

void Browser::CloseBrowser(bool force)
{
    post([force](QWebEnginePage* page) {
        // Loading stops and the developer tools page is detached before the page is closed.
        page->triggerAction(QWebEnginePage::Stop);
        page->setDevToolsPage(nullptr);
        if (!force) {
            // The page may keep itself open (before-unload); windowCloseRequested closes it otherwise.
            page->triggerAction(QWebEnginePage::RequestClose);
            return;
        }
        // A top-level view is closed before it is deleted; a page without a view is deleted
        // itself.
        QWidget* view = page->view();
        if (view && view->isWindow())
            view->close();
        if (view)
            view->deleteLater();
        else
            page->deleteLater();
    });
}

void BrowserControl::attach(const BrowserRef& browser, QWebEnginePage* page)
{
    browser->page_ = page;
    const std::weak_ptr<Browser> weak = browser;
    // Copies the page's address and history into the browser under its lock, for readers on other
    // threads.
    const auto refresh = [weak, page] {
        const BrowserRef self = weak.lock();
        if (!self)
            return;
        std::lock_guard<std::mutex> lock(self->stateMutex_);
        self->url_ = page->url().toString();
        self->canGoBack_ = page->history()->canGoBack();
        self->canGoForward_ = page->history()->canGoForward();
    };
    // The page is the context of these connections, so they end with it.
    QObject::connect(page, &QWebEnginePage::urlChanged, page, refresh);
    QObject::connect(page, &QWebEnginePage::loadStarted, page, [weak, refresh] {
        refresh();
        if (const BrowserRef self = weak.lock()) {
            std::lock_guard<std::mutex> lock(self->stateMutex_);
            self->loading_ = true;
        }
    });
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [weak, refresh] {
        refresh();
        if (const BrowserRef self = weak.lock()) {
            std::lock_guard<std::mutex> lock(self->stateMutex_);
            self->loading_ = false;
        }
    });
    // The page going marks the browser closed for good; frames and the top document are cleared,
    // so no later reply matches.
    QObject::connect(page, &QObject::destroyed, [weak] {
        if (const BrowserRef self = weak.lock()) {
            {
                std::lock_guard<std::mutex> lock(self->stateMutex_);
                self->closed_ = true;
                self->loading_ = false;
                self->subFrames_.clear();
                self->topDocument_.clear();
            }
            // Run after the lock is released: a done callback may call IsClosed or HasDocument,
            // which take the same non-recursive mutex.
            settleReplies(self);
        }
    });
}

void BrowserControl::setTopDocument(const BrowserRef& browser, const QString& document)
{
    std::lock_guard<std::mutex> lock(browser->stateMutex_);
    // A closed browser keeps its top document empty.
    if (!browser->closed_)
        browser->topDocument_ = document;
}

void BrowserControl::renderProcessGone(const BrowserRef& browser)
{
    {
        std::lock_guard<std::mutex> lock(browser->stateMutex_);
        // With no top document, HasDocument refuses every reply until setTopDocument names a new
        // one.
        browser->topDocument_.clear();
        browser->subFrames_.clear();
    }
    settleReplies(browser);
}

// Every reply still on its way was not handed over.
void BrowserControl::settleReplies(const BrowserRef& browser)
{
    std::vector<std::shared_ptr<Browser::PendingReply>> replies;
    // The list is emptied before any callback runs, so the loop walks its own copy and
    // pendingReplies_ starts empty.
    replies.swap(browser->pendingReplies_);
    for (const std::shared_ptr<Browser::PendingReply>& reply : replies)
        reply->finish(false);
}

void BrowserControl::setFrameAlive(const BrowserRef& browser, int frameId, bool alive, const QString& origin)
{
    std::lock_guard<std::mutex> lock(browser->stateMutex_);
    // A new top document: the sub-frames of the one before are gone with it.
    if (frameId == 1) {
        // Only a live main frame clears the list; its going changes nothing here.
        if (alive)
            browser->subFrames_.clear();
        return;
    }
    // Ids below 2 other than the main frame's are ignored.
    if (frameId < 2)
        return;
    // A closed browser records no new sub-frame; a removal is always applied.
    if (alive && !browser->closed_)
        browser->subFrames_.insert(frameId, { origin });
    else
        browser->subFrames_.remove(frameId);
}

bool BrowserControl::hasFrame(const BrowserRef& browser, int frameId)
{
    std::lock_guard<std::mutex> lock(browser->stateMutex_);
    return browser->subFrames_.contains(frameId);
}

QString BrowserControl::frameOrigin(const BrowserRef& browser, int frameId)
{
    std::lock_guard<std::mutex> lock(browser->stateMutex_);
    // An unknown id yields an empty origin.
    return browser->subFrames_.value(frameId).origin;
}

} // namespace pageshell
