#pragma once

#include <pageshell/browser.h>

class QWebEnginePage;

namespace cefclient {

// What the program does when the render process of one of its pages goes (the system ended it for want
// of memory, the engine crashed): the page would show nothing until it loads anew, and a popup or a web
// dialog has no reload the merchant can reach. So the page loads anew by itself, once: should its render
// process go again before that load finished, it stays as it is (the main window's menu still reloads
// its page). Both are logged. GUI thread.
void watchRenderProcess(const pageshell::BrowserRef& browser, QWebEnginePage* page);

} // namespace cefclient
