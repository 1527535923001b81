/*
 * Tests TonePlayCenter's tone repetition: requests made on a separate thread take effect only once
 * the GUI thread's event loop runs, the first start plays at once, and later plays come one
 * interval apart. A second start for a profile already listed adds no entry, and only the stop for
 * the last profile ends the sound. The fixture replaces the sound functions with recorders that
 * note the elapsed time and path of each play and the time of each stop, so the gaps between plays
 * can be measured. Two further tests cover single plays. They check that a single play writes a
 * private copy of the tone resource, that each TonePlayCenter writes it only once, and that a FIFO
 * planted in the temporary folder or a linked tone folder is never used.
 */
#include "support/agent_store.h"
#include "support/agent_test_support.h"
#include "support/operation_call.h"

#include "tone_play_center.h"

#include <storeops/db/json_db_updater.h>
#include <toolbox/utility_structs/tone_info.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>

#include <sys/stat.h>

using agent_test::processEventsUntil;
using kivra_agent::TonePlayCenter;

namespace {

// The interval most tests repeat at; the gap checks allow 20 ms less than this for timer slack.
constexpr int kIntervalMs = 300;
// Far beyond any wait of these tests: what happens meanwhile cannot have waited for a repetition.
constexpr int kLongIntervalMs = 600000;

// Each test gets a fresh player, store and recordings, with tone 0 current and the clock counting
// from the end of setup.
class TonePlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The queued requests are delivered only by the GUI thread's event loop, so the test stops
        // here without a GUI application.
        ASSERT_NE(agent_test::guiApplication(), nullptr);
        player = std::make_unique<TonePlayCenter>();
        player->setRepeatIntervalMs(kIntervalMs);
        // The first function records the time and the path it was given and reports success; the
        // second records the time of each stop. No sound is played.
        player->setSoundFunctions(
            [this](const QString& path) {
                plays.push_back({ clock.elapsed(), path });
                return true;
            },
            [this] { stops.push_back(clock.elapsed()); });
        // Plays start with 0.wav unless a test chooses another tone.
        chooseTone(0);
        // Started last, so the recorded times count from the end of setup.
        clock.start();
    }

    // The player reads the current tone on every play, so writing another one here changes the
    // file of the next play.
    void chooseTone(int id)
    {
        toolbox::utility_structs::ToneInfo tone;
        tone.id = id;
        tone.name = QStringLiteral("tone %1").arg(id);
        ASSERT_TRUE(store.store().writer().setCurrentTone(tone));
    }

    // As the IPC thread calls them.
    void fromOtherThread(const std::function<void()>& request)
    {
        // Joined at once: the request has been posted when the test goes on, but only the GUI
        // thread's events carry it out.
        std::thread ipc(request);
        ipc.join();
    }
    void runEventsFor(int milliseconds)
    {
        // A condition that is never met makes processEventsUntil run events for the whole time
        // given.
        processEventsUntil([] { return false; }, milliseconds);
    }
    // The shortest time between two plays from the n-th on.
    qint64 shortestGap(size_t from = 0) const
    {
        // With fewer than from + 2 plays the loop does no step and the maximum comes back; plays
        // at 0, 300 and 610 ms give min(300, 310) = 300.
        qint64 gap = std::numeric_limits<qint64>::max();
        for (size_t i = from + 1; i < plays.size(); ++i)
            gap = std::min(gap, plays[i].first - plays[i - 1].first);
        return gap;
    }

    agent_test::AgentStore store;
    std::unique_ptr<TonePlayCenter> player;
    QElapsedTimer clock;
    // Each play as (milliseconds since setup, path handed to the sound function).
    std::vector<std::pair<qint64, QString>> plays;
    std::vector<qint64> stops;
};

TEST_F(TonePlayer, FirstRequestPlaysAtOnceThenEveryInterval)
{
    // With an interval of ten minutes, any play seen here comes from the request itself and not
    // from a repetition.
    player->setRepeatIntervalMs(kLongIntervalMs);
    fromOtherThread([this] { player->startPlayTone(4); });
    // Queued: nothing happens before the GUI thread's event loop runs.
    EXPECT_TRUE(plays.empty());
    ASSERT_TRUE(processEventsUntil([this] { return !plays.empty(); }));
    // The running timer starts again with the new interval.
    player->setRepeatIntervalMs(kIntervalMs);
    // Four plays give three gaps, and each must be at least 280 ms.
    ASSERT_TRUE(processEventsUntil([this] { return plays.size() >= 4; }));
    EXPECT_GE(shortestGap(), kIntervalMs - 20);
    EXPECT_EQ(QFileInfo(plays.front().second).fileName(), QStringLiteral("0.wav"));

    // The current tone is read on every play.
    chooseTone(1);
    const size_t before = plays.size();
    ASSERT_TRUE(processEventsUntil([&] { return plays.size() > before; }));
    EXPECT_EQ(QFileInfo(plays.back().second).fileName(), QStringLiteral("1.wav"));
}

TEST_F(TonePlayer, TheSameProfileTwiceIsOneEntryAndOneStopEndsIt)
{
    fromOtherThread([this] {
        player->startPlayTone(4);
        player->startPlayTone(4);
    });
    // Two starts for profile 4 leave exactly one entry.
    ASSERT_TRUE(processEventsUntil([this] { return player->profiles() == QList<int> { 4 }; }));
    fromOtherThread([this] { player->stopPlayTone(4); });
    ASSERT_TRUE(processEventsUntil([this] { return !stops.empty(); }));
    EXPECT_TRUE(player->profiles().isEmpty());
    EXPECT_FALSE(player->isRepeating());
    const size_t played = plays.size();
    // Two full intervals pass with events running and no further play comes, so no timer was left
    // behind.
    runEventsFor(kIntervalMs * 2);
    EXPECT_EQ(plays.size(), played);
}

TEST_F(TonePlayer, TheToneGoesOnUntilTheLastProfileStops)
{
    player->setRepeatIntervalMs(kLongIntervalMs);
    fromOtherThread([this] {
        player->startPlayTone(1);
        player->startPlayTone(2);
    });
    ASSERT_TRUE(processEventsUntil([this] { return player->profiles() == (QList<int> { 1, 2 }); }));
    // The second profile joins the running repetition without a play of its own.
    EXPECT_EQ(plays.size(), 1u);

    fromOtherThread([this] { player->stopPlayTone(1); });
    // A shorter interval lets a repetition come while profile 2 is still listed.
    player->setRepeatIntervalMs(kIntervalMs);
    ASSERT_TRUE(processEventsUntil([this] { return plays.size() >= 2; }));
    EXPECT_TRUE(stops.empty());
    EXPECT_EQ(player->profiles(), QList<int> { 2 });

    // The sound stops at once, not at the next repetition.
    player->setRepeatIntervalMs(kLongIntervalMs);
    fromOtherThread([this] { player->stopPlayTone(2); });
    ASSERT_TRUE(processEventsUntil([this] { return !stops.empty(); }));
    EXPECT_FALSE(player->isRepeating());
}

TEST_F(TonePlayer, StopThenStartWithinAnIntervalKeepsOnePlayPerInterval)
{
    player->setRepeatIntervalMs(kLongIntervalMs);
    fromOtherThread([this] { player->startPlayTone(1); });
    ASSERT_TRUE(processEventsUntil([this] { return plays.size() == 1; }));
    // The stop and restart come a third of an interval after the first play.
    runEventsFor(kIntervalMs / 3);
    fromOtherThread([this] {
        player->stopPlayTone(1);
        player->startPlayTone(1);
    });
    // The restart plays at once rather than waiting for the old schedule.
    ASSERT_TRUE(processEventsUntil([this] { return plays.size() == 2; }));
    player->setRepeatIntervalMs(kIntervalMs);
    // shortestGap(1) leaves out the gap between the first play and the restart, which is only a
    // third of an interval.
    ASSERT_TRUE(processEventsUntil([this] { return plays.size() >= 4; }));
    // A second chain of plays would put one about a third of an interval after another.
    EXPECT_GE(shortestGap(1), kIntervalMs - 20);
}

TEST_F(TonePlayer, AStopWithNobodyListedStillStopsTheSound)
{
    // Profile 9 was never started; the stop function still runs, and nothing is played.
    fromOtherThread([this] { player->stopPlayTone(9); });
    ASSERT_TRUE(processEventsUntil([this] { return !stops.empty(); }));
    EXPECT_TRUE(player->profiles().isEmpty());
    EXPECT_TRUE(plays.empty());
}

TEST_F(TonePlayer, SinglePlaysUseAPrivateCopyWrittenOncePerRun)
{
    // A single play adds no profile and starts no repetition.
    fromOtherThread([this] { player->playToneOnce(TonePlayCenter::toneResourcePath(1)); });
    ASSERT_TRUE(processEventsUntil([this] { return plays.size() == 1; }));
    EXPECT_TRUE(player->profiles().isEmpty());
    EXPECT_FALSE(player->isRepeating());

    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                               .filePath(QStringLiteral("Dumel/Kivra/Tones"));
    const QString copy = plays.front().second;
    EXPECT_EQ(copy, QDir(folder).filePath(QStringLiteral("1.wav")));
    struct stat status
    {
    };
    // lstat looks at the folder itself, so a link in its place would not pass as a directory's
    // mode.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    QFile written(copy);
    QFile resource(QStringLiteral(":/tones/tones/1.wav"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly) && resource.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), resource.readAll());

    // Later uses in the run take the same copy without writing it again.
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &status), 0);
    // The copy's inode is kept so a file written anew in its place can be told apart from the same
    // file reused.
    const ino_t inode = status.st_ino;
    EXPECT_EQ(player->tempToneFile(TonePlayCenter::toneResourcePath(1)), copy);
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &status), 0);
    EXPECT_EQ(status.st_ino, inode);

    // A new run writes it anew, replacing what an update may have left behind.
    TonePlayCenter nextRun;
    EXPECT_EQ(nextRun.tempToneFile(TonePlayCenter::toneResourcePath(1)), copy);
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &status), 0);
    EXPECT_NE(status.st_ino, inode);
}

// Another user could plant files in the shared temporary folder (a FIFO would hang the GUI thread on
// open): the player never looks there, and refuses a tone folder that is a link.
TEST_F(TonePlayer, PlantedFilesAndLinkedFoldersAreNeverUsed)
{
    const QString planted = QDir(QDir::tempPath()).filePath(QStringLiteral("0.wav"));
    QFile::remove(planted);
    // A FIFO named like tone 0's copy is placed in the system temporary folder.
    ASSERT_EQ(::mkfifo(QFile::encodeName(planted).constData(), 0666), 0);
    fromOtherThread([this] { player->playToneOnce(TonePlayCenter::toneResourcePath(0)); });
    ASSERT_TRUE(processEventsUntil([this] { return plays.size() == 1; }));
    // The file handed to the sound function lies in another folder than the planted one.
    EXPECT_NE(QFileInfo(plays.front().second).absolutePath(), QFileInfo(planted).absolutePath());
    QFile::remove(planted);

    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString link = elsewhere.filePath(QStringLiteral("Tones"));
    // "Tones" is a link that points at the folder it lies in.
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));
    TonePlayCenter linked;
    linked.setToneFolder(link);
    // A linked tone folder gives an empty path for any tone, whether named through
    // toneResourcePath or as a literal resource path.
    EXPECT_EQ(linked.tempToneFile(TonePlayCenter::toneResourcePath(0)), QString());
    EXPECT_EQ(linked.tempToneFile(QStringLiteral(":/tones/tones/7.wav")), QString());
}

} // namespace
