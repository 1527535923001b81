/*
 * Holds a printer's id, enabled flag, properties and copy counts, read from and written to JSON
 * through one static field table. The typed accessors convert the type stored as text, and split
 * or merge the print settings across the two nested records.
 */
#include "toolbox/utility_structs/printer_info.h"

namespace toolbox::utility_structs {

// The type is kept as text inside the properties so that it is serialized with them, and it is
// converted on each read.
utility_enum::PrinterType PrinterInfo::type() const
{
    return utility_enum::printerTypeFromText(properties_.type);
}

void PrinterInfo::setType(utility_enum::PrinterType type)
{
    properties_.type = utility_enum::printerTypeText(type);
}

// The width comes from the properties and the three copy counts from the copies record, so a round
// trip through setPrintSettings touches both.
PrinterSettings PrinterInfo::printSettings() const
{
    PrinterSettings settings;
    settings.width = properties_.width;
    settings.copiesCountOfOrder = printCopies_.copiesCountOfOrder;
    settings.copiesCountOfDineOrder = printCopies_.copiesCountOfDineOrder;
    settings.copiesCountOfPhoneOrder = printCopies_.copiesCountOfPhoneOrder;
    return settings;
}

void PrinterInfo::setPrintSettings(const PrinterSettings& settings)
{
    properties_.width = settings.width;
    printCopies_.copiesCountOfOrder = settings.copiesCountOfOrder;
    printCopies_.copiesCountOfDineOrder = settings.copiesCountOfDineOrder;
    printCopies_.copiesCountOfPhoneOrder = settings.copiesCountOfPhoneOrder;
}

// Built on the first call and shared by fromJson and toJson; the copies record is stored under the
// key "printSettings".
const auto& PrinterInfo::fields()
{
    // An absent or non-object "properties" reads as an empty object, whose properties have no width.
    static const auto table
        = std::make_tuple(field("id", &PrinterInfo::id_), field("isEnabled", &PrinterInfo::isEnabled_),
            nested("properties", &PrinterInfo::properties_, printerPropertiesFields),
            nested("printSettings", &PrinterInfo::printCopies_, printCopiesFields));
    return table;
}

PrinterInfo PrinterInfo::fromJson(const QString& text)
{
    return recordFromJson<PrinterInfo>(text, fields());
}

QString PrinterInfo::toJson() const
{
    return recordToJson(*this, fields());
}

} // namespace toolbox::utility_structs
