/*
 * Runs four writer threads and four reader threads on one JsonDB and checks that nothing is lost.
 * Each writer owns one profile and writes env values, printers, enabled printers, copy counts and
 * window placement, sometimes inside a Batch. Readers poll until every writer is done. Afterwards
 * a fresh store must read back every writer's last window position, all 160 printers and each
 * round's env value and copy count.
 */
#include "support/settings_sandbox.h"

#include <storeops/db/json_db.h>
#include <storeops/db/json_db_batch.h>
#include <storeops/db/json_db_browser.h>
#include <storeops/db/json_db_updater.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using storeops::json_db::JsonDB;
using namespace toolbox::utility_structs;

namespace {

// 4 writers times 40 rounds gives the 160 printers the final check counts.
constexpr int writerCount = 4;
constexpr int readerCount = 4;
constexpr int rounds = 40;

// One writer's share: its own env values, printers, window and enabled printers, every tenth round
// inside a batch, so that writers of the same files interleave all the time.
void writeRounds(JsonDB& store, int writer)
{
    // Profile ids start at 1, so writer 0 owns profile 1, as created by the test before the
    // threads start.
    const int profileId = writer + 1;
    for (int round = 0; round < rounds; ++round) {
        std::unique_ptr<storeops::json_db::Batch> batch;
        // Rounds 0, 10, 20 and 30 run inside a batch that commits at the end of the round. The
        // unique_ptr drops it when the round ends.
        if (round % 10 == 0)
            batch = std::make_unique<storeops::json_db::Batch>(store);
        auto& updater = store.writer();
        // Printer ids stay unique across writers because rounds stay below 1000. For example,
        // writer 2 in round 5 uses 2005.
        const int printerId = writer * 1000 + round;
        PrinterInfo printer;
        printer.setID(printerId);
        printer.setName(QStringLiteral("P%1").arg(printerId));
        EXPECT_TRUE(
            updater.setEnvSettings(QStringLiteral("w%1-%2").arg(writer).arg(round), QString::number(round)));
        EXPECT_TRUE(updater.addPrinter(printer));
        EXPECT_TRUE(updater.enablePrinter(profileId, printerId, {}));
        EXPECT_TRUE(updater.updatePrintCopies(profileId, printerId, { round, round, round }));
        WindowInfo window;
        window.x = round;
        EXPECT_TRUE(updater.updateWindowInfo(profileId, window));
        if (batch) {
            EXPECT_TRUE(batch->commit());
        }
    }
}

void readUntil(JsonDB& store, const std::atomic<int>& writersLeft, int reader)
{
    // Reader 5 watches profile 2, since 5 % 4 + 1 = 2. Each profile is watched by two readers.
    const int profileId = reader % writerCount + 1;
    int lastX = 0;
    while (writersLeft.load() > 0) {
        const auto& browser = store.reader();
        const int x = browser.windowInfo(profileId).x;
        // Each writer raises x round by round, so a smaller value would mean a read saw an older
        // state.
        EXPECT_GE(x, lastX) << "a reader saw a window placement go back";
        lastX = x;
        const auto enabled = browser.enabledPrinterList(profileId);
        for (const PrinterInfo& printer : enabled)
            EXPECT_EQ(printer.name(), QStringLiteral("P%1").arg(printer.id()));
        // These results are dropped. The calls are there to read the env and app data while
        // writers change them.
        browser.getEnvSettings(QStringLiteral("w0-0"));
        browser.profilesMap();
    }
}

TEST(JsonDBThreads, MixedWritersAndReadersLoseNothing)
{
    SettingsSandbox box;
    ASSERT_TRUE(box.isValid());
    {
        JsonDB store(box.paths);
        for (int writer = 0; writer < writerCount; ++writer) {
            ProfileInfo profile;
            profile.username = QStringLiteral("m%1").arg(writer);
            ASSERT_EQ(store.writer().addProfile(profile), writer + 1);
            ASSERT_TRUE(store.writer().updateWindowInfo(writer + 1, {}));
        }

        // Each writer decrements this count when its rounds end, and readers stop polling once it
        // reaches zero.
        std::atomic<int> writersLeft { writerCount };
        std::vector<std::thread> threads;
        for (int writer = 0; writer < writerCount; ++writer)
            threads.emplace_back([&, writer] {
                writeRounds(store, writer);
                --writersLeft;
            });
        for (int reader = 0; reader < readerCount; ++reader)
            threads.emplace_back([&, reader] { readUntil(store, writersLeft, reader); });
        for (std::thread& thread : threads)
            thread.join();
    }

    for (const QString& file : { box.appFile("Settings-App.json"), box.appFile("Settings-Env.json") })
        EXPECT_FALSE(SettingsSandbox::json(file).nodeExist(1, "unreadable")) << file.toStdString();
    JsonDB reloaded(box.paths);
    const auto& browser = reloaded.reader();
    EXPECT_EQ(browser.printerList().size(), writerCount * rounds);
    for (int writer = 0; writer < writerCount; ++writer) {
        const int profileId = writer + 1;
        // The last round is 39, so each profile's final x must be 39.
        EXPECT_EQ(browser.windowInfo(profileId).x, rounds - 1);
        const auto copies = browser.enabledPrintCopies(profileId);
        ASSERT_EQ(copies.size(), rounds);
        for (int round = 0; round < rounds; ++round) {
            // The copy counts are keyed by printer id. Each round set all three counts to its own
            // round number.
            EXPECT_EQ(copies.value(writer * 1000 + round).copiesCountOfDineOrder, round);
            EXPECT_EQ(browser.getEnvSettings(QStringLiteral("w%1-%2").arg(writer).arg(round)),
                QString::number(round));
        }
    }
}

} // namespace
