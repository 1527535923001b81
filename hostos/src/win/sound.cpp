/*
 * Plays and stops sounds through one SoundPlayer that is created on first use and shared by every
 * call.
 */
#include "hostos/win/sound.h"

#include "platform/sound_player.h"

namespace hostos::win {
namespace {

platform::SoundPlayer& player()
{
    static platform::SoundPlayer instance;
    return instance;
}

} // namespace

bool playSound(const QString& path, bool async)
{
    // play receives the negation of the caller's async flag.
    return player().play(path, !async);
}

void stopPlaySound()
{
    player().stop();
}

} // namespace hostos::win
