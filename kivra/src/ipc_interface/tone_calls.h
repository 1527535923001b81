#pragma once

#include <toolbox/utility_structs/tone_info.h>

#include <QList>

#include <optional>

// The main program's calls to the agent about notification tones. Each call blocks its thread for up
// to 10 s and gives nullopt when the agent did not answer (no agent, a time-out, a reply without the
// value), so that the pages hear a failure; an action's false is the agent's own answer. Any thread.
namespace ipc_interface {

// Every available tone; an empty record text from the agent becomes a default tone in the list.
std::optional<QList<toolbox::utility_structs::ToneInfo>> getAvailableTones();
std::optional<toolbox::utility_structs::ToneInfo> getCurrentTone();
std::optional<bool> setCurrentTone(int toneId);

// The agent answers these two without a result, so they give false also when the tone started or
// stopped; pages rely on that answer.
std::optional<bool> startPlayTone();
std::optional<bool> stopPlayTone();
std::optional<bool> playToneOnce(int toneId);

} // namespace ipc_interface
