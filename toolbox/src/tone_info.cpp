/*
 * Reads and writes ToneInfo as JSON by passing its field table to the shared record helpers.
 */
#include "toolbox/utility_structs/tone_info.h"

namespace toolbox::utility_structs {

ToneInfo ToneInfo::fromJson(const QString& text)
{
    return recordFromJson<ToneInfo>(text, toneInfoFields);
}

QString ToneInfo::toJson() const
{
    return recordToJson(*this, toneInfoFields);
}

} // namespace toolbox::utility_structs
