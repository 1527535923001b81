#pragma once

#include <pageshell/browser.h>

class QWebEnginePage;

namespace cefclient {

// What the program does when the render process of one of its pages goes (the system ended it for want
// of memory, the engine crashed): the page shows nothing until it loads anew. The main window's page is
// one reload away, through 刷新 in the window's menu; any other page (a popup, a web dialog) has no
// reload the merchant can reach, so it loads anew once by itself, and again only after a load of its own
// finished. Both are logged. GUI thread.
void watchRenderProcess(const pageshell::BrowserRef& browser, QWebEnginePage* page);

} // namespace cefclient
