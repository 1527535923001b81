#pragma once

#include "toolbox/utility_structs/record_fields.h"

#include <QString>

namespace toolbox::utility_structs {

// A profile's user options.
// A plain value. fromJson gives the default record for a text that is not a JSON object, and each
// member's fallback for a member that is absent or of another JSON type.
struct UserConfig
{
    bool isLaunchAfterSystemStartupEnabled = true;
    bool isDevelopModelEnable = false;
    // "ask", "minimize" or "close".
    QString closeButtonAction = QStringLiteral("ask");
    // The text of a utility_enum::PrinterSettingsMode.
    QString printerSettingsMode = QStringLiteral("basis");

    static UserConfig fromJson(const QString& text);
    QString toJson() const;
};

// The record's keys, for fromJson, toJson and the settings store.
inline const auto userConfigFields = std::make_tuple(
    field("isLaunchAfterSystemStartupEnabled", &UserConfig::isLaunchAfterSystemStartupEnabled),
    field("isDevelopModelEnable", &UserConfig::isDevelopModelEnable),
    field("closeButtonAction", &UserConfig::closeButtonAction),
    field("printerSettingsMode", &UserConfig::printerSettingsMode));

} // namespace toolbox::utility_structs
