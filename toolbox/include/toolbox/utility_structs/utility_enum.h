#pragma once

#include <QString>

// Enumerations shared by every program. Between programs they travel as integers or, for the
// printer type and the settings mode, as their texts.
namespace toolbox::utility_enum {

enum PrinterType {
    Unsupported = 0,
    Local = 1,
    Network = 2,
    Libusb = 3,
    UsbPrintSupport = 4,
};

enum OrderType {
    Order = 0,
    DineOrder = 1,
    PhoneOrder = 2,
};

enum PrinterSettingsMode {
    Basis = 0,
    Advance = 1,
};

// A bit set: both bits may be set at once.
enum PrinterModification {
    NoChange = 0,
    PrinterDisconnected = 1,
    PrinterConnected = 2,
};

enum NetErrType {
    NoConnection = 1,
    Connected = 2,
    LocalNetworkFailure = 3,
};

// Exact, case-sensitive texts; every other text is Unsupported.
PrinterType printerTypeFromText(const QString& text);
QString printerTypeText(PrinterType type);

// Only "basis" reads as Basis; only Basis writes "basis".
PrinterSettingsMode printerSettingsModeFromText(const QString& text);
QString printerSettingsModeText(PrinterSettingsMode mode);

} // namespace toolbox::utility_enum
