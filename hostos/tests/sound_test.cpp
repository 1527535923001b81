/*
 * Tests the sound player with no audio device. A short silent wave file is written into a sandbox,
 * and the sound server address points at a path nothing serves. The player must refuse non-wave
 * and missing files, return when nothing can play, and refuse calls made from another thread.
 */
#include "hostos/win/sound.h"

#include "support/gui_application.h"
#include "support/xdg_sandbox.h"

#include <QFile>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace hostos::win;

namespace {

// A mono 16-bit wave file of `milliseconds` of silence at 8 kHz.
bool writeSilence(const QString& path, int milliseconds)
{
    // Two bytes per sample at 8000 samples a second: 20 ms gives 8000*2*20/1000 = 320 bytes.
    const quint32 dataSize = 8000 * 2 * milliseconds / 1000;
    QByteArray bytes;
    // Each helper converts the value to little-endian in place and appends its raw bytes.
    auto put32
        = [&](quint32 v) { bytes.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 4); };
    auto put16
        = [&](quint16 v) { bytes.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 2); };
    bytes.append("RIFF");
    // 36 counts WAVE, the 8-byte fmt header, its 16-byte body and the 8-byte data header. With 320
    // data bytes this gives 356.
    put32(36 + dataSize);
    bytes.append("WAVEfmt ");
    put32(16);
    // Format 1 is PCM, then one channel.
    put16(1);
    put16(1);
    put32(8000);
    // Byte rate is 8000 samples times 2 bytes. Block align is 2 bytes per frame.
    put32(16000);
    put16(2);
    put16(16);
    bytes.append("data");
    put32(dataSize);
    bytes.append(QByteArray(dataSize, '\0'));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class SoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.isValid());
        // No sound server answers here, wherever the test runs.
        sandbox.set(
            "PULSE_SERVER", QStringLiteral("unix:") + sandbox.path(QStringLiteral("no-pulse")) + "/native");
        ASSERT_TRUE(guiApplication());
        wave = sandbox.path(QStringLiteral("sounds")) + QStringLiteral("/tone.wav");
        ASSERT_TRUE(writeSilence(wave, 20));
    }

    XdgSandbox sandbox;
    QString wave;
};

} // namespace

TEST_F(SoundTest, OnlyWaveFilesPlay)
{
    const QString text = sandbox.path(QStringLiteral("sounds")) + QStringLiteral("/notes.txt");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF but not a wave file");
    file.close();

    for (const bool async : { true, false }) {
        EXPECT_FALSE(playSound(text, async));
        EXPECT_FALSE(
            playSound(sandbox.path(QStringLiteral("sounds")) + QStringLiteral("/missing.wav"), async));
    }
}

// Waiting is bounded by the sound's length: without an audio device the call comes back and says so.
TEST_F(SoundTest, WithoutAudioDevicePlayAndStopReturn)
{
    playSound(wave, true);
    stopPlaySound();
    EXPECT_FALSE(playSound(wave, false));
    stopPlaySound();
    stopPlaySound();
}

TEST_F(SoundTest, OtherThreadsAreRefused)
{
    // Starting at true means a false can only come from the call made on the other thread.
    bool played = true;
    QThread* thread = QThread::create([&] { played = playSound(wave, true); });
    thread->start();
    thread->wait();
    delete thread;
    EXPECT_FALSE(played);
}
