#include "cefclient/client.h"

#include <pageshell/js_dialog.h>

namespace cefclient {

Client::Client()
{
    SetJsDialogHandler(std::make_shared<pageshell::JSDialogHandler>());
}

bool Client::IsClosing()
{
    return false;
}

} // namespace cefclient
