/*
 * Gives the rest of the program its way to the web engine and the JavaScript API. Page views are
 * made with the API's call and refused-call handlers. Print completions and resets go to the
 * pending-request table, and pushes go to all browsers.
 */
#include "kivra/engine_access.h"

#include "app_global/app_global.h"
#include "cefclient/cef_initializer.h"
#include "js_api/js_handler.h"
#include "js_api/pending_js_requests.h"

#include <pageshell/pageshell_initializer.h>

namespace kivra {

pageshell::PageshellInitializer* engineInitializer()
{
    return app_global::cefInitializer();
}

ui::CefWgt* makePageView(const QString& url, QWidget* parent)
{
    auto* view = new ui::CefWgt(url, engineInitializer(), parent);
    view->setJsCallHandler(js_api::handleJsCall);
    // Refused page calls get their own handler, apart from accepted ones.
    view->setJsCallRefusedHandler(js_api::handleRefusedJsCall);
    view->setMouseTracking(true);
    return view;
}

void completePendingPrint(const QString& requestId, bool success)
{
    js_api::completePendingJsRequest(requestId, success);
}

void resetPendingPrints()
{
    js_api::failAllPendingJsRequests();
}

} // namespace kivra

namespace app_global {

bool pushMsgToBrowsers(const QString& text)
{
    // Returns true whatever sendToAllBrowsers does with the text.
    cefInitializer()->sendToAllBrowsers(text);
    return true;
}

} // namespace app_global
