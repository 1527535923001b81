#include "support/agent_store.h"
#include "support/agent_test_support.h"
#include "support/operation_call.h"

#include "tone_play_center.h"

#include <storeops/db/json_db_updater.h>
#include <toolbox/utility_structs/tone_info.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

using agent_test::processEventsUntil;
using kivra_agent::TonePlayCenter;

namespace {

// Louder than this counts as heard; the tones' strikes peak near 30000.
constexpr int kHeardLevel = 1000;

// Records the private sound server's null sink "kt" (scripts/lib/services.sh) through `parec`: the
// loudest sample of each piece, with the time it arrived. Runs with this (the GUI) thread's events.
class SinkRecorder
{
public:
    SinkRecorder()
    {
        clock_.start();
        QObject::connect(&parec_, &QProcess::readyReadStandardOutput, [this] { take(); });
        parec_.start(QStringLiteral("parec"),
            { QStringLiteral("-d"), QStringLiteral("kt.monitor"), QStringLiteral("--raw"),
                QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=10") });
    }
    ~SinkRecorder()
    {
        parec_.kill();
        parec_.waitForFinished(2000);
    }

    bool started() { return parec_.waitForStarted(5000); }
    qint64 now() const { return clock_.elapsed(); }
    // Whether anything arrived after `since`, and when the first loud / the last loud piece came.
    bool receivedAfter(qint64 since) const { return !pieces_.empty() && pieces_.back().first > since; }
    qint64 firstLoudAfter(qint64 since) const
    {
        for (const auto& piece : pieces_) {
            if (piece.first > since && piece.second >= kHeardLevel)
                return piece.first;
        }
        return -1;
    }
    qint64 lastLoud() const
    {
        for (auto piece = pieces_.rbegin(); piece != pieces_.rend(); ++piece) {
            if (piece->second >= kHeardLevel)
                return piece->first;
        }
        return -1;
    }

private:
    void take()
    {
        pending_ += parec_.readAllStandardOutput();
        const int samples = pending_.size() / 2;
        int peak = 0;
        for (int i = 0; i < samples; ++i)
            peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(pending_.constData() + 2 * i))));
        pending_.remove(0, samples * 2);
        pieces_.emplace_back(clock_.elapsed(), peak);
    }

    QProcess parec_;
    QElapsedTimer clock_;
    QByteArray pending_;
    std::vector<std::pair<qint64, int>> pieces_;
};

class ToneSound : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "no private sound server: PULSE_SERVER is not set (scripts/test.sh starts one)";
        ASSERT_NE(agent_test::guiApplication(), nullptr);
        toolbox::utility_structs::ToneInfo tone;
        tone.id = 0;
        tone.name = QStringLiteral("ding-dong");
        ASSERT_TRUE(store.store().writer().setCurrentTone(tone));
    }

    agent_test::AgentStore store;
};

// The real sound function on the null sink: heard within a second of the request, silent within half a
// second of the last stop.
TEST_F(ToneSound, StartIsHeardAndTheLastStopSilencesIt)
{
    SinkRecorder recorder;
    ASSERT_TRUE(recorder.started());
    TonePlayCenter player;
    // The recording has begun, and nothing plays yet.
    ASSERT_TRUE(processEventsUntil([&] { return recorder.receivedAfter(200); }));
    EXPECT_EQ(recorder.lastLoud(), -1);

    const qint64 asked = recorder.now();
    std::thread([&] {
        player.startPlayTone(1);
        player.startPlayTone(2);
    }).join();
    ASSERT_TRUE(processEventsUntil([&] { return recorder.firstLoudAfter(asked) >= 0; }, 3000));
    EXPECT_LT(recorder.firstLoudAfter(asked) - asked, 1000);

    // The first stop keeps it playing; the strikes keep it loud for more than a second.
    std::thread([&] { player.stopPlayTone(1); }).join();
    const qint64 firstStop = recorder.now();
    processEventsUntil([] { return false; }, 200);
    EXPECT_GT(recorder.lastLoud(), firstStop);

    std::thread([&] { player.stopPlayTone(2); }).join();
    const qint64 lastStop = recorder.now();
    processEventsUntil([] { return false; }, 1000);
    ASSERT_TRUE(recorder.receivedAfter(lastStop + 800));
    EXPECT_LT(recorder.lastLoud() - lastStop, 500);
}

} // namespace
