#pragma once

#include "toolbox/utility_structs/record_fields.h"

#include <QString>

namespace toolbox::utility_structs {

// The most copies of one receipt the store keeps: a page asking for more is refused, never printed
// (the receipt library refuses the same count when it reads a print-settings text).
constexpr int maxPrintCopies = 50;

// Copies per kind of order (utility_enum::OrderType).
// A plain value. fromJson gives the default record for a text that is not a JSON object, and each
// member's fallback for a member that is absent or of another JSON type.
struct PrintCopies
{
    int copiesCountOfOrder = 1;
    int copiesCountOfDineOrder = 1;
    int copiesCountOfPhoneOrder = 1;

    static PrintCopies fromJson(const QString& text);
    QString toJson() const;
};

// The record's keys, for fromJson, toJson and the settings store.
inline const auto printCopiesFields
    = std::make_tuple(field("copiesCountOfOrder", &PrintCopies::copiesCountOfOrder),
        field("copiesCountOfDineOrder", &PrintCopies::copiesCountOfDineOrder),
        field("copiesCountOfPhoneOrder", &PrintCopies::copiesCountOfPhoneOrder));

} // namespace toolbox::utility_structs
