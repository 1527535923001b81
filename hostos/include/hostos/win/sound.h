#pragma once

#include <QString>

// Notification sounds: one wave file at a time per process, a new one replacing the one playing.
// Call only from the thread of the application object (the GUI thread).
namespace hostos::win {

// Plays the wave file; `async` returns at once, otherwise the call returns when the sound has ended
// (events of the calling thread are processed meanwhile). False when nothing could be played: no
// application object, another thread, not a wave file, or (when waiting) no audio output that
// played the sound to its end.
bool playSound(const QString& path, bool async);

// Stops the sound this process is playing, if any.
void stopPlaySound();

} // namespace hostos::win
