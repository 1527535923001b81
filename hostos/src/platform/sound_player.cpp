#include "platform/sound_player.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSoundEffect>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

namespace hostos::platform {
namespace {

// Time for the sound server to load and start the sound, on top of its own length.
constexpr int kWaitMarginMs = 2000;

// The length of a RIFF/WAVE file's sound in milliseconds, from its byte rate and data size;
// -1 when the file is not a wave file.
qint64 waveLengthMs(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray header = file.read(12);
    if (header.size() != 12 || !header.startsWith("RIFF") || header.mid(8, 4) != "WAVE")
        return -1;

    quint32 byteRate = 0;
    while (true) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() != 8)
            return -1;
        const QByteArray id = chunk.left(4);
        const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (id == "fmt ") {
            const QByteArray format = file.read(size);
            if (format.size() < 12 || static_cast<quint32>(format.size()) != size)
                return -1;
            byteRate = qFromLittleEndian<quint32>(format.constData() + 8);
        } else if (id == "data") {
            if (byteRate == 0)
                return -1;
            // Streams written on the fly leave the size open; what the file holds is what plays.
            const qint64 available = file.size() - file.pos();
            const qint64 dataSize = qMin<qint64>(size, available);
            return dataSize * 1000 / byteRate;
        } else if (!file.seek(file.pos() + size)) {
            return -1;
        }
        if (size & 1)
            file.read(1);
    }
}

} // namespace

bool SoundPlayer::play(const QString& path, bool waitUntilEnd)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return false;
    const qint64 lengthMs = waveLengthMs(path);
    if (lengthMs < 0)
        return false;

    QSoundEffect* sound = effect();
    sound->stop();
    sound->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    if (!waitUntilEnd) {
        sound->play();
        return sound->status() != QSoundEffect::Error;
    }

    QEventLoop loop;
    bool ended = false;
    QObject::connect(sound, &QSoundEffect::playingChanged, &loop, [&] {
        if (!sound->isPlaying()) {
            ended = true;
            loop.quit();
        }
    });
    QObject::connect(sound, &QSoundEffect::statusChanged, &loop, [&] {
        if (sound->status() == QSoundEffect::Error)
            loop.quit();
    });
    QTimer::singleShot(lengthMs + kWaitMarginMs, &loop, &QEventLoop::quit);
    sound->play();
    if (!ended && sound->status() != QSoundEffect::Error)
        loop.exec();
    const bool played = ended && sound->status() != QSoundEffect::Error;
    if (!ended)
        sound->stop();
    return played;
}

void SoundPlayer::stop()
{
    if (effect_)
        effect_->stop();
}

QSoundEffect* SoundPlayer::effect()
{
    if (!effect_)
        effect_ = new QSoundEffect(QCoreApplication::instance());
    return effect_;
}

} // namespace hostos::platform
