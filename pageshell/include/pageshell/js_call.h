#pragma once

#include "pageshell/browser.h"

#include "toolbox/js/js_list_value.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace pageshell {

// Where a page's call came from. pageUrl and pageOrigin are what the browser process knows of the
// page; frameOrigin is the calling document's origin as the engine gave it to the bridge's guard in the
// top frame (the message event's origin), which no page script can reach. A top document's call comes
// only with the page's own origin. Programs that filter by origin check both, as pageshell::Origin
// (origin.h) reads them. document names the top document the call came through, as the bridge's guard
// named it: a reply goes only to that document (Frame::Reply), never to one that replaced it.
struct JsCallOrigin
{
    QUrl pageUrl;
    QString pageOrigin;
    QString frameOrigin;
    QString document {};
};

// A call of the bridge, as the page's top frame sent it: the name "EV_<function>@<browser>@<frame>"
// and the arguments, already typed.
struct ProcessMessage
{
    QString name;
    toolbox::JsListRef arguments;
    JsCallOrigin origin;
};

// A program's JavaScript call handler; runs on TID_FILE and may block it.
using JsCallHandlerFunction = std::function<void(const QString& func_name, BrowserRef browser, int frame_id,
    toolbox::JsListRef arguments, const JsCallOrigin& origin)>;

} // namespace pageshell
