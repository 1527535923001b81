#pragma once

#include <pageshell/cef_wgt.h>

namespace pageshell {
class PageshellInitializer;
}

namespace kivra {

// The web engine initializer every page view of this program is made with.
pageshell::PageshellInitializer* engineInitializer();

// A page view of this program: its page calls go to the JavaScript API.
ui::CefWgt* makePageView(const QString& url, QWidget* parent);

} // namespace kivra

namespace kivra {

// Answers the page's print call that waits for the agent's "systemPrintCompleted". Any thread.
void completePendingPrint(const QString& requestId, bool success);

// The agent is about to be started: print calls waiting for the old agent will never be answered.
void resetPendingPrints();

} // namespace kivra
