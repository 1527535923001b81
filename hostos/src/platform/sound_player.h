#pragma once

#include <QPointer>
#include <QString>

class QSoundEffect;

namespace hostos::platform {

// Plays one wave file at a time through Qt Multimedia; a new sound replaces the one playing.
// Only the thread of the application object may call it (the sound lives there and needs its events).
class SoundPlayer
{
public:
    // False when there is no application object, the caller is on another thread, the file is not a
    // wave file or playback reports an error. Waiting runs a local event loop until the sound ends,
    // bounded by its length plus a margin: a sound that did not end by then (no audio device, a
    // stalled sound server) is stopped and reported as false.
    bool play(const QString& path, bool waitUntilEnd);
    void stop();

private:
    QSoundEffect* effect();

    // A child of the application object, so that it goes before the sound system does.
    QPointer<QSoundEffect> effect_;
};

} // namespace hostos::platform
