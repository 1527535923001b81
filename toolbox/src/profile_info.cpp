/*
 * Reads and writes profile info as JSON through one shared field table, so both directions use the
 * same keys.
 */
#include "toolbox/utility_structs/profile_info.h"

namespace toolbox::utility_structs {

ProfileInfo ProfileInfo::fromJson(const QString& text)
{
    return recordFromJson<ProfileInfo>(text, profileInfoFields);
}

QString ProfileInfo::toJson() const
{
    return recordToJson(*this, profileInfoFields);
}

} // namespace toolbox::utility_structs
