#pragma once

#include <QUrl>

namespace hostos::platform {

// Hands the address to the desktop's opener, xdg-open (the one Qt's desktop services run here), started
// as every program of ours is started. True when the opener runs; what it opens is the desktop's choice.
bool openWithDesktop(const QUrl& url);

} // namespace hostos::platform
