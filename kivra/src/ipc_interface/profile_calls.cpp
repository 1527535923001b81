/*
 * Maps each profile question or action to one agent call through the shared result rules.
 * getProfile alone sends this program's profile id; the other calls send a record's JSON, a given
 * id or nothing.
 */
#include "ipc_interface/profile_calls.h"

#include "app_global/profile_id.h"

#include <agentcall/result_rules.h>
#include <toolbox/ksid_blanking.h>

namespace ipc_interface {

namespace rules = agentcall::rules;

using toolbox::utility_structs::ProfileInfo;

std::optional<ProfileInfo> getProfile()
{
    const auto profile
        = rules::record<ProfileInfo>(rules::call(QStringLiteral("getProfile"), { app_global::profileID() }));
    // The program's own profile's key: masked wherever it turns up in what this program logs.
    if (profile)
        toolbox::rememberKsid(profile->ksid);
    return profile;
}

std::optional<ProfileInfo> modifyProfile(const ProfileInfo& profile, QString* refusal)
{
    const rules::Answer answer = rules::call(QStringLiteral("modifyProfile"), { profile.toJson() });
    // The refusal reason is read before the record decodes, so refusal is written even when the
    // result is nullopt.
    if (refusal)
        *refusal = rules::refusalReason(answer);
    return rules::record<ProfileInfo>(answer);
}

std::optional<QList<ProfileInfo>> getProfileList()
{
    return rules::records<ProfileInfo>(
        rules::call(QStringLiteral("getProfileList"), {}, agentcall::kNoTimeout), rules::EmptyTexts::Skip);
}

std::optional<int> addProfile(const ProfileInfo& profile, QString* refusal)
{
    const rules::Answer answer = rules::call(QStringLiteral("addProfile"), { profile.toJson() });
    if (refusal)
        *refusal = rules::refusalReason(answer);
    // The reply is read as a single integer; besides the agent's own codes, -3 and -4 can only
    // come from this reading, as no other step here produces them.
    return rules::count(answer);
}

std::optional<bool> removeProfile(int profileId)
{
    return rules::firstFlag(rules::call(QStringLiteral("removeProfile"), { profileId }));
}

std::optional<bool> cleanCache(int profileId)
{
    return rules::firstFlag(rules::call(QStringLiteral("cleanCache"), { profileId }));
}

} // namespace ipc_interface
