/*
 * Converts JsCefWindowInfo to and from JSON text with the shared record helpers, using
 * jsCefWindowInfoFields as its one field table.
 */
#include "toolbox/utility_structs/js_cef_window_info.h"

namespace toolbox::utility_structs {

JsCefWindowInfo JsCefWindowInfo::fromJson(const QString& text)
{
    return recordFromJson<JsCefWindowInfo>(text, jsCefWindowInfoFields);
}

QString JsCefWindowInfo::toJson() const
{
    return recordToJson(*this, jsCefWindowInfoFields);
}

} // namespace toolbox::utility_structs
