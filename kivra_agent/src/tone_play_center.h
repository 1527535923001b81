#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace kivra_agent {

// Plays the merchant's notification tone while any profile (main program) asks for it, once every repeat
// interval, and single tones on request. The tones are wave files compiled in as resources
// (":/tones/tones/<id>.wav"); each is copied on its first use in a run into a folder of the user's own
// ("Dumel/Kivra/Tones" in the cache folder, 0700), because the sound function plays files, and a shared
// temporary folder would let another user plant the file played.
//
// Threads: made on the GUI thread (get() there first at start-up), where its timer, its list of profiles
// and its copies live. startPlayTone(), stopPlayTone() and playToneOnce() may be called from any thread:
// they queue the request to the GUI thread and return at once. Everything else on the GUI thread.
class TonePlayCenter : public QObject
{
    Q_OBJECT

public:
    // Plays the wave file without waiting for its end; false when nothing could be played.
    using PlayFunction = std::function<bool(const QString& path)>;
    using StopFunction = std::function<void()>;

    static constexpr int kRepeatIntervalMs = 13000;

    static TonePlayCenter* get();

    // The real values: hostos' sound functions, the repeat interval and the user's cache folder.
    explicit TonePlayCenter(QObject* parent = nullptr);
    ~TonePlayCenter() override;

    // Seams for the tests, set before the first request.
    void setSoundFunctions(PlayFunction play, StopFunction stop);
    void setRepeatIntervalMs(int milliseconds);
    void setToneFolder(const QString& folder);

    // Any thread.
    void startPlayTone(int profileId);
    void stopPlayTone(int profileId);
    void playToneOnce(const QString& resourcePath);

    // The resource ":/tones/tones/<id>.wav" of a tone id.
    static QString toneResourcePath(int toneId);

    // The path of the resource's copy in the tone folder, written on its first use in this run; empty
    // when the resource is missing or the folder or the copy cannot be made.
    QString tempToneFile(const QString& resourcePath);

    // The profiles that want the tone, in order of request.
    QList<int> profiles() const { return profiles_; }
    bool isRepeating() const { return repeatTimer_.isActive(); }

signals:
    void startPlayToneSignal(int profileId);
    void stopPlayToneSignal(int profileId);
    void playToneOnceSignal(QString resourcePath);

private slots:
    void playTimerSlot();
    void startPlayToneImp(int profileId);
    void stopPlayToneImp(int profileId);
    void playToneOnceImp(const QString& resourcePath);

private:
    PlayFunction play_;
    StopFunction stop_;
    QString toneFolder_;
    QList<int> profiles_;
    QMap<QString, QString> copies_; // resource path -> its copy
    // The one repetition: stopped when the last profile leaves, so a quick stop and start never leaves
    // a second chain of plays pending.
    QTimer repeatTimer_;
};

} // namespace kivra_agent
