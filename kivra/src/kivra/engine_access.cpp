#include "kivra/engine_access.h"

#include "app_global/app_global.h"

#include <pageshell/pageshell_initializer.h>

namespace kivra {

pageshell::PageshellInitializer* engineInitializer()
{
    // The program's own initializer (with its hooks and the kivra:// scheme) replaces this plain one.
    static pageshell::PageshellInitializer initializer;
    return &initializer;
}

ui::CefWgt* makePageView(const QString& url, QWidget* parent)
{
    auto* view = new ui::CefWgt(url, engineInitializer(), parent);
    view->setMouseTracking(true);
    return view;
}

} // namespace kivra

namespace kivra {

// The JavaScript API's table of pending replies takes these over.
void completePendingPrint(const QString& requestId, bool success)
{
    Q_UNUSED(requestId);
    Q_UNUSED(success);
}

void resetPendingPrints() { }

} // namespace kivra

namespace app_global {

bool pushMsgToBrowsers(const QString& text)
{
    Q_UNUSED(text);
    return true;
}

} // namespace app_global
