#pragma once

#include "toolbox/utility_structs/record_fields.h"

#include <QString>

namespace toolbox::utility_structs {

// A printer's paper width with its copy counts.
// A plain value. fromJson gives the default record for a text that is not a JSON object, and each
// member's fallback for a member that is absent or of another JSON type.
struct PrinterSettings
{
    QString width = QStringLiteral("58mm");
    int copiesCountOfOrder = 1;
    int copiesCountOfDineOrder = 1;
    int copiesCountOfPhoneOrder = 1;

    static PrinterSettings fromJson(const QString& text);
    QString toJson() const;
};

// The record's keys, for fromJson, toJson and the settings store.
inline const auto printerSettingsFields = std::make_tuple(field("width", &PrinterSettings::width),
    field("copiesCountOfOrder", &PrinterSettings::copiesCountOfOrder),
    field("copiesCountOfDineOrder", &PrinterSettings::copiesCountOfDineOrder),
    field("copiesCountOfPhoneOrder", &PrinterSettings::copiesCountOfPhoneOrder));

} // namespace toolbox::utility_structs
