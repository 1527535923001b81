/*
 * Converts GlobalPrintSettings to and from JSON text with the shared record helpers, using
 * globalPrintSettingsFields for both directions.
 */
#include "toolbox/utility_structs/global_print_settings.h"

namespace toolbox::utility_structs {

GlobalPrintSettings GlobalPrintSettings::fromJson(const QString& text)
{
    return recordFromJson<GlobalPrintSettings>(text, globalPrintSettingsFields);
}

QString GlobalPrintSettings::toJson() const
{
    return recordToJson(*this, globalPrintSettingsFields);
}

} // namespace toolbox::utility_structs
