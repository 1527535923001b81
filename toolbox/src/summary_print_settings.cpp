#include "toolbox/utility_structs/summary_print_settings.h"

namespace toolbox::utility_structs {

// Converts SummaryPrintSettings to and from JSON text through the shared record helpers, driven by
// its field table.
SummaryPrintSettings SummaryPrintSettings::fromJson(const QString& text)
{
    return recordFromJson<SummaryPrintSettings>(text, summaryPrintSettingsFields);
}

QString SummaryPrintSettings::toJson() const
{
    return recordToJson(*this, summaryPrintSettingsFields);
}

} // namespace toolbox::utility_structs
