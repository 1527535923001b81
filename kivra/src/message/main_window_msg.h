#pragma once

#include <QMetaType>

namespace message {

// What the other parts of the program ask of the main window; travels by value over queued connections.
enum MainWindowMsg {
    showPrinterSettingPanel = 0,
    printerNotConnected = 1,
    printerConnected = 2,
    printerListChanged = 3,
    networkGood = 4,
    networkNormal = 5,
    networkBad = 6,
    networkDisconnected = 7,
    hideStatusBarMask = 8,
    showStatusBarMask = 9,
};

// Registers the type under "message::MainWindowMsg" for queued connections; before any window exists.
void registerMainWindowMsgType();

} // namespace message

Q_DECLARE_METATYPE(message::MainWindowMsg)
