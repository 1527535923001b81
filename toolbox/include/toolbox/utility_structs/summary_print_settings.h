#pragma once

#include "toolbox/utility_structs/record_fields.h"

#include <QString>

namespace toolbox::utility_structs {

// What the receipt formatter needs from the printer side for one receipt.
// A plain value. fromJson gives the default record for a text that is not a JSON object, and each
// member's fallback for a member that is absent or of another JSON type.
struct SummaryPrintSettings
{
    QString width = QStringLiteral("58mm");
    int copiesCountOfOrder = 1;
    int copiesCountOfDineOrder = 1;
    // In memory only: the JSON form neither carries nor reads it.
    int copiesCountOfPhoneOrder = 1;
    bool isPrintBarcodeEnabled = true;
    QString spacingBetweenCopies = QStringLiteral("middle");
    QString fontStyle = QStringLiteral("normal");

    static SummaryPrintSettings fromJson(const QString& text);
    QString toJson() const;
};

// The record's keys, for fromJson, toJson and the settings store.
inline const auto summaryPrintSettingsFields
    = std::make_tuple(field("width", &SummaryPrintSettings::width, QString()),
        field("copiesCountOfOrder", &SummaryPrintSettings::copiesCountOfOrder),
        field("copiesCountOfDineOrder", &SummaryPrintSettings::copiesCountOfDineOrder),
        field("isPrintBarcodeEnabled", &SummaryPrintSettings::isPrintBarcodeEnabled),
        field("spacingBetweenCopies", &SummaryPrintSettings::spacingBetweenCopies),
        field("fontStyle", &SummaryPrintSettings::fontStyle, QString()));

} // namespace toolbox::utility_structs
