#include "tone_play_center.h"

#include <hostos/win/sound.h>
#include <storeops/db/json_db.h>
#include <storeops/db/json_db_browser.h>
#include <storeops/profile/agent_context.h>
#include <storeops/update/private_folder.h>
#include <toolbox/log/normal_log.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

// The tones live in a static library: without a reference its resources would not be linked in.
static void initToneResources()
{
    Q_INIT_RESOURCE(tones);
}

namespace kivra_agent {
namespace {

const QString kLogSource = QStringLiteral("src/tone_play_center");

QString defaultToneFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : QDir(cache).filePath(QStringLiteral("Dumel/Kivra/Tones"));
}

} // namespace

TonePlayCenter* TonePlayCenter::get()
{
    static TonePlayCenter center;
    return &center;
}

TonePlayCenter::TonePlayCenter(QObject* parent)
    : QObject(parent)
    , play_([](const QString& path) { return hostos::win::playSound(path, true); })
    , stop_([] { hostos::win::stopPlaySound(); })
    , toneFolder_(defaultToneFolder())
{
    initToneResources();
    repeatTimer_.setSingleShot(true);
    repeatTimer_.setInterval(kRepeatIntervalMs);
    connect(&repeatTimer_, &QTimer::timeout, this, &TonePlayCenter::playTimerSlot);
    // Automatic connections: queued from the IPC thread, so the list, the copies and the timer are only
    // ever used on this object's (the GUI) thread.
    connect(this, &TonePlayCenter::startPlayToneSignal, this, &TonePlayCenter::startPlayToneImp);
    connect(this, &TonePlayCenter::stopPlayToneSignal, this, &TonePlayCenter::stopPlayToneImp);
    connect(this, &TonePlayCenter::playToneOnceSignal, this, &TonePlayCenter::playToneOnceImp);
}

TonePlayCenter::~TonePlayCenter() = default;

void TonePlayCenter::setSoundFunctions(PlayFunction play, StopFunction stop)
{
    play_ = std::move(play);
    stop_ = std::move(stop);
}

void TonePlayCenter::setRepeatIntervalMs(int milliseconds)
{
    repeatTimer_.setInterval(milliseconds);
}

void TonePlayCenter::setToneFolder(const QString& folder)
{
    toneFolder_ = folder;
    copies_.clear();
}

void TonePlayCenter::startPlayTone(int profileId)
{
    emit startPlayToneSignal(profileId);
}

void TonePlayCenter::stopPlayTone(int profileId)
{
    emit stopPlayToneSignal(profileId);
}

void TonePlayCenter::playToneOnce(const QString& resourcePath)
{
    emit playToneOnceSignal(resourcePath);
}

QString TonePlayCenter::toneResourcePath(int toneId)
{
    return QStringLiteral(":/tones/tones/%0.wav").arg(toneId);
}

void TonePlayCenter::startPlayToneImp(int profileId)
{
    if (profiles_.contains(profileId))
        return;
    profiles_.append(profileId);
    if (profiles_.size() == 1)
        playTimerSlot();
}

void TonePlayCenter::stopPlayToneImp(int profileId)
{
    profiles_.removeAll(profileId);
    if (profiles_.isEmpty()) {
        repeatTimer_.stop();
        stop_();
    }
}

void TonePlayCenter::playToneOnceImp(const QString& resourcePath)
{
    const QString copy = tempToneFile(resourcePath);
    if (!copy.isEmpty())
        play_(copy);
}

void TonePlayCenter::playTimerSlot()
{
    if (profiles_.isEmpty())
        return;
    // Read on every play, so a tone chosen meanwhile is heard from the next repetition on.
    const toolbox::utility_structs::ToneInfo tone = storeops::settingsStore().reader().currentTone();
    toolbox::log::NormalLog(QStringLiteral("message"), kLogSource, __LINE__)
        << QStringLiteral("play sound: ") << tone.name;
    const QString copy = tempToneFile(toneResourcePath(tone.id));
    if (!copy.isEmpty())
        play_(copy);
    repeatTimer_.start();
}

QString TonePlayCenter::tempToneFile(const QString& resourcePath)
{
    const auto known = copies_.constFind(resourcePath);
    if (known != copies_.constEnd())
        return known.value();

    QFile resource(resourcePath);
    if (!resource.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = resource.readAll();
    if (!storeops::update::makePrivateFolder(toneFolder_))
        return QString();
    const QString target = QDir(toneFolder_).filePath(QFileInfo(resourcePath).fileName());
    // Written anew once per run, replacing the file whole: a tone changed by an update is heard, and a
    // half-written copy is never played.
    QSaveFile copy(target);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.commit())
        return QString();
    copies_.insert(resourcePath, target);
    return target;
}

} // namespace kivra_agent
