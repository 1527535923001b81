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
};

} // namespace pageshell
