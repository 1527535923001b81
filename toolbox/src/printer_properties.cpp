/*
 * Reads and writes printer properties as JSON, with both directions using one field table so the
 * keys match.
 */
#include "toolbox/utility_structs/printer_properties.h"

namespace toolbox::utility_structs {

PrinterProperties PrinterProperties::fromJson(const QString& text)
{
    return recordFromJson<PrinterProperties>(text, printerPropertiesFields);
}

QString PrinterProperties::toJson() const
{
    return recordToJson(*this, printerPropertiesFields);
}

} // namespace toolbox::utility_structs
