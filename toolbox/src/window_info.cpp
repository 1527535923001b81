/*
 * Converts WindowInfo to and from JSON through the shared record helpers, guided by its field
 * table.
 */
#include "toolbox/utility_structs/window_info.h"

namespace toolbox::utility_structs {

WindowInfo WindowInfo::fromJson(const QString& text)
{
    return recordFromJson<WindowInfo>(text, windowInfoFields);
}

QString WindowInfo::toJson() const
{
    return recordToJson(*this, windowInfoFields);
}

} // namespace toolbox::utility_structs
