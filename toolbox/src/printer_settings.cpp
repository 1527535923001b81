/*
 * Reads and writes printer settings as JSON through one shared field table, so toJson output reads
 * back through fromJson.
 */
#include "toolbox/utility_structs/printer_settings.h"

namespace toolbox::utility_structs {

PrinterSettings PrinterSettings::fromJson(const QString& text)
{
    return recordFromJson<PrinterSettings>(text, printerSettingsFields);
}

QString PrinterSettings::toJson() const
{
    return recordToJson(*this, printerSettingsFields);
}

} // namespace toolbox::utility_structs
