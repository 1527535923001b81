#pragma once

#include "pageshell/context_menu.h"

#include <memory>

class QPoint;
class QWidget;

namespace pageshell {

class PageshellPage;

// Shows the context menu of the page's last right-click: the engine's standard menu as a model, edited
// by the handler, each command offered to the handler before the engine runs its own. GUI thread.
void runContextMenu(PageshellPage* page, const std::shared_ptr<ContextMenuHandler>& handler,
    const QPoint& globalPosition, QWidget* parent);

} // namespace pageshell
