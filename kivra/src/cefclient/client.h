#pragma once

#include <pageshell/pageshell_client.h>

namespace cefclient {

// The one browser client of the main program: every view (main window, settings, web dialogs) uses
// it. Its handlers are installed by the constructor. GUI thread, as its base.
class Client : public pageshell::PageshellClient
{
    Q_OBJECT

public:
    Client();

    // No page of the main program is ever reported as closing, so popups are always cleaned up.
    bool IsClosing() override;
};

} // namespace cefclient
