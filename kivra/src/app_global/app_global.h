#pragma once

#include "app_global/profile_id.h"

#include <QString>

namespace cefclient {
class CefInitializer;
}
namespace ui {
class MainWindowI;
}

// The main program's process-wide state. setProfileID/profileID (profile_id.h) are the id every agent
// request of this program names.
namespace app_global {

// The main window while runMainWindow's event loop runs, else null. Set on the GUI thread; read on any
// thread, but the window itself is used only on the GUI thread.
void setMainWindow(ui::MainWindowI* window);
ui::MainWindowI* mainWindow();

// The process-wide web engine initializer, made on first call (GUI thread).
cefclient::CefInitializer* cefInitializer();

// The agent guardian's thread: starts once; stop waits for it.
void startServiceGuardian();
void stopServiceGuardian();

int clientSendPort();
int clientRecvPort();

// Runs "__kivra__sendToJavascript__(" + text + ")" in the main frame of every open page. Any thread.
bool pushMsgToBrowsers(const QString& text);

// The start address the main window loaded (with its "?_dc=" stamp), empty until known. Its origin is
// trusted (cefclient::TrustedOrigins); a new one starts a new run of its first load. Any thread.
void setStartURL(const QString& url);
QString startURL();

// Set once by the topic "closeApp"; afterwards bus messages and page calls are dropped. Any thread.
void setAppExiting();
bool isAppExiting();

} // namespace app_global
