#pragma once

#include <pageshell/context_menu.h>

namespace cefclient {

// The main program's right-click menu: a short navigation menu over pages, the engine's own menu
// (without find, print and view source) over links, media, selections and fields, and in developer
// mode a forced reload and the developer tools. GUI thread; the developer-mode question goes to the
// agent on another thread while the GUI stays live.
class ContextMenuHandler : public pageshell::ContextMenuHandler
{
public:
    static constexpr int kDevToolsCommand = pageshell::MENU_ID_USER_FIRST + 1;

    void OnBeforeContextMenu(const pageshell::BrowserRef& browser, const pageshell::ContextMenuParams& params,
        pageshell::MenuModel& model) override;
    bool OnContextMenuCommand(const pageshell::BrowserRef& browser,
        const pageshell::ContextMenuParams& params, int commandId) override;
};

// Developer mode: the engine started in debug mode and the profile's flag is on now. Asks the agent off
// the GUI thread, processing GUI events meanwhile. GUI thread.
bool isDeveloperMode();

} // namespace cefclient
