/*
 * Tone wrappers over agentcall::rules: lists and records are parsed into ToneInfo and actions are
 * read as exact flags. The two playback controls send the current profile's id rather than a tone
 * id.
 */
#include "ipc_interface/tone_calls.h"

#include "app_global/profile_id.h"

#include <agentcall/result_rules.h>

namespace ipc_interface {

namespace rules = agentcall::rules;

using toolbox::utility_structs::ToneInfo;

std::optional<QList<ToneInfo>> getAvailableTones()
{
    return rules::records<ToneInfo>(
        rules::call(QStringLiteral("getAvailableTones")), rules::EmptyTexts::Keep);
}

std::optional<ToneInfo> getCurrentTone()
{
    return rules::record<ToneInfo>(rules::call(QStringLiteral("getCurrentTone")));
}

std::optional<bool> setCurrentTone(int toneId)
{
    return rules::exactFlag(rules::call(QStringLiteral("setCurrentTone"), { toneId }));
}

std::optional<bool> startPlayTone()
{
    // Start and stop act on the profile given by app_global::profileID(), not on a tone;
    // playToneOnce below names the tone itself.
    return rules::exactFlag(rules::call(QStringLiteral("startPlayTone"), { app_global::profileID() }));
}

std::optional<bool> stopPlayTone()
{
    return rules::exactFlag(rules::call(QStringLiteral("stopPlayTone"), { app_global::profileID() }));
}

std::optional<bool> playToneOnce(int toneId)
{
    return rules::exactFlag(rules::call(QStringLiteral("playToneOnce"), { toneId }));
}

} // namespace ipc_interface
