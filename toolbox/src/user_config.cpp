/*
 * Converts UserConfig to and from JSON text through the shared record helpers and its field table.
 */
#include "toolbox/utility_structs/user_config.h"

namespace toolbox::utility_structs {

UserConfig UserConfig::fromJson(const QString& text)
{
    return recordFromJson<UserConfig>(text, userConfigFields);
}

QString UserConfig::toJson() const
{
    return recordToJson(*this, userConfigFields);
}

} // namespace toolbox::utility_structs
