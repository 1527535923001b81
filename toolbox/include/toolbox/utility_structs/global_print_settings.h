#pragma once

#include "toolbox/utility_structs/record_fields.h"

#include <QString>

namespace toolbox::utility_structs {

// Print switches shared by every printer of the installation.
// A plain value. fromJson gives the default record for a text that is not a JSON object, and each
// member's fallback for a member that is absent or of another JSON type.
struct GlobalPrintSettings
{
    bool isConvertToPinyinEnabled = true;
    bool isPrintBarcodeEnabled = false;
    bool isSimplifyChineseEnabled = true;
    QString spacingBetweenCopies = QStringLiteral("middle");
    QString fontStyle = QStringLiteral("normal");

    static GlobalPrintSettings fromJson(const QString& text);
    QString toJson() const;
};

// The record's keys, for fromJson, toJson and the settings store.
inline const auto globalPrintSettingsFields
    = std::make_tuple(field("isConvertToPinyinEnabled", &GlobalPrintSettings::isConvertToPinyinEnabled),
        field("isPrintBarcodeEnabled", &GlobalPrintSettings::isPrintBarcodeEnabled),
        field("isSimplifyChineseEnabled", &GlobalPrintSettings::isSimplifyChineseEnabled),
        field("spacingBetweenCopies", &GlobalPrintSettings::spacingBetweenCopies),
        field("fontStyle", &GlobalPrintSettings::fontStyle));

} // namespace toolbox::utility_structs
