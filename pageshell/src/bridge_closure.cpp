/*
 * Keeps, per browser identifier, whether the page's bridge is closed, the callback its close runs
 * and whether a render process shows it. pageCreated adds an open entry, closeAll marks every
 * entry closed and then runs the collected callbacks, trustedTopDocument reopens only pages that
 * are not popups, and otherPages groups pages by the render process the engine reports. Entries
 * hold their browser weakly, so a browser that is gone is skipped by closeAll and matches nothing
 * in otherPages.
 */
#include "bridge_closure.h"

#include <vector>

namespace pageshell {

void BridgeClosure::pageCreated(const BrowserRef& browser, const std::function<void()>& closed)
{
    // A page made again under the same identifier replaces the earlier entry and starts open and
    // rendered.
    pages_[browser->GetIdentifier()] = Page { browser, false, closed, true };
}

void BridgeClosure::pageGone(int browserId)
{
    pages_.erase(browserId);
}

bool BridgeClosure::isClosed(int browserId) const
{
    const auto found = pages_.find(browserId);
    return found != pages_.end() && found->second.closed;
}

bool BridgeClosure::closeAll()
{
    bool wasOpen = false;
    // The callbacks are collected and run only after the loop, so a callback that reaches back
    // into this object (pageGone erasing an entry) does not change pages_ while it is walked.
    std::vector<std::function<void()>> closing;
    for (auto& [id, page] : pages_) {
        if (!page.closed && page.onClose)
            closing.push_back(page.onClose);
        wasOpen = wasOpen || !page.closed;
        page.closed = true;
        const BrowserRef browser = page.browser.lock();
        // CloseBrowser only posts its work, so the popup's entry stays here until pageGone removes
        // it.
        if (browser && browser->IsPopup())
            browser->CloseBrowser(true);
    }
    for (const std::function<void()>& closed : closing)
        closed();
    return wasOpen;
}

void BridgeClosure::trustedTopDocument(int browserId)
{
    const auto found = pages_.find(browserId);
    if (found == pages_.end())
        return;
    const BrowserRef browser = found->second.browser.lock();
    // A popup stays closed: only a browser still alive and not a popup reopens.
    if (browser && !browser->IsPopup())
        found->second.closed = false;
}

void BridgeClosure::renderProcessGone(int browserId)
{
    const auto found = pages_.find(browserId);
    if (found != pages_.end())
        found->second.rendered = false;
}

void BridgeClosure::rendered(int browserId)
{
    const auto found = pages_.find(browserId);
    if (found != pages_.end())
        found->second.rendered = true;
}

QList<QPointer<QWebEnginePage>> BridgeClosure::otherPages(int browserId) const
{
    const auto renderer = [](const Page& page) -> qint64 {
        const BrowserRef browser = page.browser.lock();
        // Zero stands for no process: the page is marked unrendered, its browser is gone or it has
        // no engine page.
        return page.rendered && browser && browser->page() ? browser->page()->renderProcessPid() : 0;
    };
    const auto caller = pages_.find(browserId);
    const qint64 callerRenderer = caller == pages_.end() ? 0 : renderer(caller->second);
    QList<QPointer<QWebEnginePage>> others;
    for (const auto& [id, page] : pages_) {
        // With callerRenderer zero nothing matches; a nonzero match means the browser was alive,
        // so the lock below yields it.
        if (id != browserId && callerRenderer != 0 && renderer(page) == callerRenderer)
            others << QPointer<QWebEnginePage>(page.browser.lock()->page());
    }
    return others;
}

} // namespace pageshell
