#pragma once

#include "pageshell/browser.h"

class QWebEnginePage;

namespace pageshell {

// The framework's side of a Browser: ties it to its page and keeps its cached state current. GUI thread
// (frame reports come from the page's bridge, on the GUI thread too).
class BrowserControl
{
public:
    static void attach(const BrowserRef& browser, QWebEnginePage* page);
    static void setFrameAlive(const BrowserRef& browser, int frameId, bool alive, const QString& origin);
    static bool hasFrame(const BrowserRef& browser, int frameId);
    static QString frameOrigin(const BrowserRef& browser, int frameId);
    // The page's top document now, as its guard named it.
    static void setTopDocument(const BrowserRef& browser, const QString& document);
    // The page's render process went, and every document with it: replies on their way are not handed
    // over.
    static void renderProcessGone(const BrowserRef& browser);

private:
    static void settleReplies(const BrowserRef& browser);
};

} // namespace pageshell
