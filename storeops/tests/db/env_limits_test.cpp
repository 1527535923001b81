#include "support/log_entries.h"
#include "support/settings_sandbox.h"

#include <storeops/db/data_checker.h>
#include <storeops/db/json_db.h>
#include <storeops/db/json_db_browser.h>
#include <storeops/db/json_db_updater.h>
#include <testsupport/zip_pack.h>
#include <toolbox/env_value_limit.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using storeops::json_db::JsonDB;

namespace {

const QString kEnvFile = QStringLiteral("Settings-Env.json");

class EnvLimits : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(box.isValid()); }

    QString envFile() const { return box.appFile(kEnvFile); }

    SettingsSandbox box;
};

// A page's values of megabytes were stored and rewritten whole at every change: a name or value above its
// limit is refused, nothing is written, and the log says why.
TEST_F(EnvLimits, ANameOrValueAboveItsLimitIsRefusedWithoutWriting)
{
    JsonDB store(box.paths);
    ASSERT_TRUE(store.writer().setEnvSettings(QStringLiteral("lang"), QStringLiteral("zh")));
    const qint64 limit = toolbox::maxEnvTextBytes;
    const QString atLimit(limit, QLatin1Char('a'));
    // Three bytes each in UTF-8: fewer characters than the limit, more bytes.
    const QString chineseOverLimit(limit / 3 + 1, QChar(0x83DC));
    const struct
    {
        QString name;
        QString value;
        bool stored;
    } cases[] = {
        { QStringLiteral("menu"), atLimit, true },
        { QStringLiteral("menu"), atLimit + QLatin1Char('a'), false },
        { QStringLiteral("menu"), chineseOverLimit, false },
        { atLimit + QLatin1Char('n'), QStringLiteral("v"), false },
        { QStringLiteral("big"), QString(30 * 1024 * 1024, QLatin1Char('x')), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 chars under a name of %2")
                         .arg(c.value.size())
                         .arg(c.name.size())
                         .toStdString());
        const auto before = box.snapshot();
        storeops_test::LogEntries log({ QStringLiteral("error") });
        EXPECT_EQ(store.writer().setEnvSettings(c.name, c.value), c.stored);
        if (c.stored)
            continue;
        EXPECT_TRUE(box.snapshot() == before);
        EXPECT_TRUE(
            log.entries().join(QString()).contains(QStringLiteral("a value is not stored: its name takes")))
            << log.entries().join(QString()).left(4000).toStdString();
    }
    JsonDB reloaded(box.paths);
    EXPECT_EQ(reloaded.reader().getEnvSettings(QStringLiteral("menu")), atLimit);
    EXPECT_EQ(reloaded.reader().getEnvSettings(QStringLiteral("lang")), QStringLiteral("zh"));
    EXPECT_TRUE(reloaded.reader().getEnvSettings(QStringLiteral("big")).isEmpty());
}

// Values within their own limit under ever new names grew the file without end: a change that would bring
// the names and values stored above their total is refused; replacing a value with one no larger is not.
TEST_F(EnvLimits, AChangeThatWouldBringTheValuesAboveTheirTotalIsRefused)
{
    JsonDB store(box.paths);
    const QString value(toolbox::maxEnvTextBytes - 2, QLatin1Char('v'));
    const int fitting = static_cast<int>(toolbox::maxEnvBytes / toolbox::maxEnvTextBytes);
    for (int i = 0; i < fitting; ++i)
        ASSERT_TRUE(store.writer().setEnvSettings(QStringLiteral("v%1").arg(i), value)) << i;
    const auto full = box.snapshot();
    storeops_test::LogEntries log({ QStringLiteral("error") });
    EXPECT_FALSE(store.writer().setEnvSettings(QStringLiteral("one more"), QStringLiteral("x")));
    EXPECT_FALSE(store.writer().setEnvSettings(QStringLiteral("v0"), value + QLatin1Char('v')));
    EXPECT_TRUE(box.snapshot() == full);
    EXPECT_TRUE(
        log.entries().join(QString()).contains(QStringLiteral("more than the 8388608 they may take in all")));

    EXPECT_TRUE(store.writer().setEnvSettings(QStringLiteral("v0"), QString(value.size(), QLatin1Char('w'))));
    EXPECT_TRUE(store.writer().setEnvSettings(QStringLiteral("v1"), QString()));
    EXPECT_TRUE(store.writer().setEnvSettings(QStringLiteral("one more"), QStringLiteral("x")));
    JsonDB reloaded(box.paths);
    EXPECT_EQ(
        reloaded.reader().getEnvSettings(QStringLiteral("v0")), QString(value.size(), QLatin1Char('w')));
    EXPECT_EQ(reloaded.reader().getEnvSettings(QStringLiteral("one more")), QStringLiteral("x"));
}

// A file a page filled before these limits is the merchant's: the start-up check keeps it, the store reads
// every value of it, and its values can be replaced by smaller ones; only what adds to it is refused.
TEST_F(EnvLimits, AFileStoredAboveTheLimitsLoadsWholeAndCanShrink)
{
    ASSERT_TRUE(testsupport::writePack(box.paths.sorbanePakPath,
        { { "setting/Settings-App.json", R"({"sn": ""})" },
            { "setting/Settings-Env.json", R"({"fromPack": "1"})" },
            { "setting/Settings-Basis.json", R"({"version": "1.0"})" } }));
    ASSERT_TRUE(SettingsSandbox::write(box.appFile("Settings-Basis.json"), R"({"version": "0.9"})"));
    ASSERT_TRUE(SettingsSandbox::write(box.appFile("Settings-App.json"), R"({"sn": "SN"})"));
    QJsonObject stored { { "lang", "zh" } };
    for (int i = 0; i < 4; ++i)
        stored.insert(QStringLiteral("big%1").arg(i), QString(3 * 1024 * 1024, QChar('a' + i)));
    ASSERT_TRUE(SettingsSandbox::write(envFile(), QJsonDocument(stored).toJson()));

    ASSERT_TRUE(storeops::data_manage::data_checker::checkSettings(box.paths));
    JsonDB store(box.paths);
    for (auto member = stored.begin(); member != stored.end(); ++member)
        EXPECT_EQ(store.reader().getEnvSettings(member.key()), member.value().toString())
            << member.key().toStdString();

    EXPECT_FALSE(store.writer().setEnvSettings(QStringLiteral("new"), QStringLiteral("1")));
    EXPECT_TRUE(store.writer().setEnvSettings(QStringLiteral("lang"), QStringLiteral("en")));
    EXPECT_TRUE(store.writer().setEnvSettings(QStringLiteral("big0"), QString()));
    JsonDB reloaded(box.paths);
    EXPECT_EQ(reloaded.reader().getEnvSettings(QStringLiteral("lang")), QStringLiteral("en"));
    EXPECT_EQ(reloaded.reader().getEnvSettings(QStringLiteral("big0")), QString());
    for (const char* kept : { "big1", "big2", "big3" })
        EXPECT_EQ(reloaded.reader().getEnvSettings(QString::fromLatin1(kept)),
            stored.value(QString::fromLatin1(kept)).toString())
            << kept;
}

TEST(EnvValueLimit, Utf8SizeCountsAsTheEncoderWrites)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("café"),
        QStringLiteral("宫保鸡丁"),
        QStringLiteral("\U0001F600 emoji"),
        QStringLiteral("\u07FF\u0800\uFFFF"),
    };
    for (const QString& text : texts)
        EXPECT_EQ(toolbox::utf8Size(text), text.toUtf8().size()) << text.toStdString();
    // An unpaired surrogate counts as much as any character it may become.
    EXPECT_EQ(toolbox::utf8Size(QString(QChar(0xD800))), 3);
    EXPECT_EQ(toolbox::utf8Size(QString(QChar(0xDC00)) + QChar(0xD800)), 6);
}

} // namespace
