#pragma once

#include <toolbox/utility_structs/tone_info.h>

#include <QList>

// The main program's calls to the agent about notification tones. Each call blocks its thread for up
// to 10 s and turns every failure into its fall-back (false, the default record, an empty list). Any
// thread.
namespace ipc_interface {

// Every available tone; an empty record text from the agent becomes a default tone in the list.
QList<toolbox::utility_structs::ToneInfo> getAvailableTones();
toolbox::utility_structs::ToneInfo getCurrentTone();
bool setCurrentTone(int toneId);

// The agent answers these two without a result, so they return false also when the tone started or
// stopped; pages rely on that answer.
bool startPlayTone();
bool stopPlayTone();
bool playToneOnce(int toneId);

} // namespace ipc_interface
