#pragma once

#include <QByteArray>

// The page both sides of the launcher start benchmark show: a little text and style, and a script that,
// once the first frame after the load is painted, sets the title to "painted" and asks for "painted.png",
// so that whoever serves or shows the page sees the moment.
inline QByteArray launcherStartPage()
{
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>start</title>"
           "<style>body { font-family: sans-serif; margin: 24px; } h1 { color: #2a6; }</style></head>"
           "<body><h1>Kivra</h1><p>Log in to your restaurant.</p><input placeholder=\"account\">"
           "<script>requestAnimationFrame(function () { requestAnimationFrame(function () {"
           " document.title = 'painted'; new Image().src = 'painted.png'; }); });</script>"
           "</body></html>";
}
