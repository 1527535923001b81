#pragma once

#include "pageshell/browser.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>

#include <functional>
#include <map>

namespace pageshell {

// Which pages of the program take the bridge's calls. The engine runs without same-origin checks: a
// document that may have run a script of its own reaches every page it can name (its top page, the pages
// that opened it, the popups they opened, the popups it opens), and a call it makes through one is that
// page's own. So one close closes every page of the program: the popups close, a closed page opens no
// popup, and each page that is not a popup takes calls again only at a new top document that the program
// trusts (the merchant's page loaded anew first of all; JsBridgeObject decides). A popup never opens
// again: it is gone. Before a call is taken, every other page of the program that can reach the calling
// page looks through its documents (otherPages). GUI thread.
class BridgeClosure
{
public:
    // closed runs when a close closes the page.
    void pageCreated(const BrowserRef& browser, const std::function<void()>& closed = {});
    void pageGone(int browserId);

    bool isClosed(int browserId) const;
    // Closes every page; true when one was open.
    bool closeAll();
    // A new top document in the page that the program trusts: a closed page that is not a popup opens.
    void trustedTopDocument(int browserId);
    // The page's render process went: it shows no document until it loads anew (rendered), though the
    // engine may name the process that shows the pages it shared it with as its own.
    void renderProcessGone(int browserId);
    void rendered(int browserId);
    // The engine's pages of every other page of the program whose documents can reach this page's
    // functions: those the same render process shows (a page shown by another process cannot run a script
    // in this one), a page whose render process went and that has not loaded anew left out. None while
    // this page has no render process.
    QList<QPointer<QWebEnginePage>> otherPages(int browserId) const;

private:
    struct Page
    {
        std::weak_ptr<Browser> browser;
        bool closed = false;
        std::function<void()> onClose;
        bool rendered = true;
    };

    std::map<int, Page> pages_;
};

} // namespace pageshell
