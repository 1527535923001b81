#pragma once

#include <toolbox/utility_structs/utility_enum.h>

#include <QString>

// Notifications the agent publishes to its client programs: each main program under its profile id,
// the launcher under its bus name. Fire and forget: a program that is not listening misses them.
// Every function may run on any thread, several at once; each message uses a socket of its own.
namespace storeops::utility {

// "systemPrintCompleted" (request id, printed) to the profile that printed.
void printOrderCallBack(int profileId, const QString& requestId, bool printed);
// "printerHasChanged" (the modification) to every profile.
void notifyAppPrinterModification(toolbox::utility_enum::PrinterModification modification);
// "printerHasChanged" (4) to one profile.
void notifyAppPrinterEnabledStateChanged(int profileId);
// "networkHasChanged" (state, value) to every profile.
void notifyAppNetworkStatus(const toolbox::utility_enum::NetErrType& state, const int& value);
// "pushMsgToBrowser" (the text) to the launcher, then to every profile.
void pushMsgToAllBrowser(const QString& message);
void pushPrintersHasChangedMsg();
void pushProfilesHasChangedMsg();

// Asks the profile's main program to exit, repeating every 200 ms while the profile counts as in
// use, at most 50 times. True when the profile is unknown or no longer in use; blocks up to ~10 s.
bool closeApp(int profileId);
// Asks the launcher and then every main program to exit, repeating to the main programs while one
// runs, for at most 30 s: the crash handler calls it before writing its dump.
void closeRelationalExe();

} // namespace storeops::utility
