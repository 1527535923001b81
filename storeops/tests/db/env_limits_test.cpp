#include "support/log_entries.h"
#include "support/settings_sandbox.h"

#include <storeops/db/data_checker.h>
#include <storeops/db/json_db.h>
#include <storeops/db/json_db_browser.h>
#include <storeops/db/json_db_updater.h>
#include <testsupport/zip_pack.h>
#include <toolbox/stored_text_limits.h>
#include <toolbox/utility_structs/printer_info.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <iterator>

using storeops::json_db::JsonDB;

namespace {

const QString kEnvFile = QStringLiteral("Settings-Env.json");

// Restaurant names that take exactly these bytes as a profile's file lists them: each name its text and
// the 12 bytes of its place in the list, the last one 11 (it has no comma).
QStringList namesTaking(qint64 bytes)
{
    QStringList names;
    for (; bytes > 1012 + 11; bytes -= 1012)
        names << QString(1000, QLatin1Char('n'));
    if (bytes > 0)
        names << QString(bytes - 11, QLatin1Char('n'));
    return names;
}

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
    // Eight values under the names "v0" to "v7" that fill the file to its bound as written: each member
    // takes its value and 14 bytes ("    \"vN\": \"...\"" and ",\n"), the file 3 more ("{\n" and "\n}\n",
    // less the comma and line feed the last member has not).
    const int fitting = static_cast<int>(toolbox::maxEnvBytes / toolbox::maxEnvTextBytes);
    const qint64 room = toolbox::maxEnvBytes - 3 - fitting * 14;
    const QString value(room / fitting, QLatin1Char('v'));
    for (int i = 0; i < fitting; ++i) {
        ASSERT_TRUE(store.writer().setEnvSettings(QStringLiteral("v%1").arg(i),
            i + 1 < fitting ? value : value + QString(room % fitting, QLatin1Char('v'))))
            << i;
    }
    ASSERT_EQ(QFileInfo(envFile()).size(), toolbox::maxEnvBytes);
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

// The file holds JSON, where a quote takes two bytes and a control character six: a value of a million
// control characters made a file of six. A value is counted as the file holds it, and the file of the
// values as written: a value that brings it to exactly its bound is taken, one byte more is refused.
TEST_F(EnvLimits, ValuesAndTheirFileAreCountedAsWritten)
{
    JsonDB store(box.paths);
    const struct
    {
        QString value;
        bool stored;
    } values[] = {
        { QString(toolbox::maxEnvTextBytes / 6, QChar(0x01)), true },
        { QString(toolbox::maxEnvTextBytes / 6 + 1, QChar(0x01)), false },
        { QString(toolbox::maxEnvTextBytes / 2, QLatin1Char('"')), true },
        { QString(toolbox::maxEnvTextBytes / 2 + 1, QLatin1Char('\\')), false },
        { QString(toolbox::maxEnvTextBytes / 2, QLatin1Char('\n')) + QLatin1Char('x'), false },
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.value.size());
        QString refusal;
        EXPECT_EQ(store.writer().setEnvSettings(QStringLiteral("escaped"), v.value, &refusal), v.stored);
        EXPECT_EQ(refusal, v.stored ? QString() : QStringLiteral("value is larger than 1 MiB."));
    }

    // Six more values of a mebibyte as written fill the file to some 7 MiB.
    for (int i = 0; i < 6; ++i) {
        const QString value
            = QString((toolbox::maxEnvTextBytes - 8) / 3, QChar(0x4E00 + i)) + QStringLiteral("\t\"\u0007");
        ASSERT_TRUE(store.writer().setEnvSettings(QStringLiteral("v%1").arg(i), value)) << i;
    }
    const qint64 filled = QFileInfo(envFile()).size();
    ASSERT_GT(filled, 7 * 1024 * 1024);
    // A new member adds ",\n", four blanks, "\"last\"", ": " and its quoted value to the file.
    const qint64 room = toolbox::maxEnvBytes - filled - 16;
    ASSERT_GT(room, 0);
    ASSERT_LE(room, toolbox::maxEnvTextBytes);
    const auto full = box.snapshot();
    QString refusal;
    EXPECT_FALSE(
        store.writer().setEnvSettings(QStringLiteral("last"), QString(room + 1, QLatin1Char('x')), &refusal));
    EXPECT_EQ(refusal, QStringLiteral("the stored values would be larger than 8 MiB."));
    EXPECT_TRUE(box.snapshot() == full);
    EXPECT_FALSE(store.writer().setEnvSettings(
        QStringLiteral("last"), QString(room / 6 + 1, QChar(0x02)) + QString(room % 6, QLatin1Char('x'))));
    EXPECT_TRUE(box.snapshot() == full);
    EXPECT_TRUE(store.writer().setEnvSettings(QStringLiteral("last"), QString(room, QLatin1Char('x'))));
    EXPECT_EQ(QFileInfo(envFile()).size(), toolbox::maxEnvBytes);
    // Replacing a value by one that takes as much in the file is taken at the bound.
    EXPECT_TRUE(store.writer().setEnvSettings(
        QStringLiteral("last"), QString(room / 2, QLatin1Char('"')) + QString(room % 2, QLatin1Char('y'))));
    EXPECT_EQ(QFileInfo(envFile()).size(), toolbox::maxEnvBytes);
    JsonDB reloaded(box.paths);
    EXPECT_EQ(
        reloaded.reader().getEnvSettings(QStringLiteral("escaped")).size(), toolbox::maxEnvTextBytes / 2);
}

// The file of the values is counted exactly also with members the store did not write: numbers, objects
// and arrays left by an earlier version or a hand, and names that need escapes.
TEST_F(EnvLimits, AFileWithMembersOfOtherKindsIsCountedExactly)
{
    QJsonObject stored { { "n", 12.5 }, { "flag", true }, { "nothing", QJsonValue() },
        { "nested", QJsonObject { { "a", QJsonArray { 1, "two", QJsonObject { { "b", "c\n" } } } } } },
        { "empty", QJsonObject() }, { "list", QJsonArray() }, { "\u0001\"name", "\u00e9\U0001F600" } };
    stored.insert(QStringLiteral("big"), QString(7 * 1024 * 1024 + 512 * 1024, QLatin1Char('b')));
    ASSERT_TRUE(SettingsSandbox::write(envFile(), QJsonDocument(stored).toJson()));
    const qint64 size = QFileInfo(envFile()).size();
    JsonDB store(box.paths);
    // A new member "k" of n bytes adds 13 + n.
    const qint64 room = toolbox::maxEnvBytes - size - 13;
    ASSERT_GT(room, 0);
    ASSERT_LE(room, toolbox::maxEnvTextBytes);
    EXPECT_FALSE(store.writer().setEnvSettings(QStringLiteral("k"), QString(room + 1, QLatin1Char('k'))));
    EXPECT_TRUE(store.writer().setEnvSettings(QStringLiteral("k"), QString(room, QLatin1Char('k'))));
    EXPECT_EQ(QFileInfo(envFile()).size(), toolbox::maxEnvBytes);
    // A member of another kind replaced by a text that takes more is refused at the bound; by less, taken.
    EXPECT_FALSE(store.writer().setEnvSettings(QStringLiteral("n"), QStringLiteral("12.55")));
    EXPECT_TRUE(store.writer().setEnvSettings(QStringLiteral("n"), QStringLiteral("1")));
}

// A page stored a 2 MiB user name, restaurant names of 10 MB and a font style of 2 MiB, each rewritten
// whole at every change and handed back whole with every profile list: every text of a profile and of
// the print settings is refused above its bound, nothing is written, and the log says why.
TEST_F(EnvLimits, ProfileAndPrintTextsAboveTheirBoundsAreRefusedWithoutWriting)
{
    using toolbox::utility_structs::ProfileInfo;
    JsonDB store(box.paths);
    ProfileInfo profile;
    profile.username = QStringLiteral("merchant");
    profile.ksid = QStringLiteral("key");
    ASSERT_EQ(store.writer().addProfile(profile), 1);
    profile.id = 1;
    toolbox::utility_structs::PrinterInfo printer;
    printer.setID(0);
    printer.setName(QStringLiteral("P"));
    printer.setType(toolbox::utility_enum::Local);
    ASSERT_TRUE(store.writer().addPrinter(printer));

    const qint64 field = toolbox::maxFieldTextBytes;
    const QString atField(field, QLatin1Char('f'));
    const QString overField = QString(field / 6, QChar(0x1F)) + QStringLiteral("abcde");
    const QStringList namesAtBound = namesTaking(toolbox::maxRestaurantNamesBytes);
    const auto with = [&](QString ProfileInfo::*member, const QString& text) {
        ProfileInfo changed = profile;
        changed.*member = text;
        return changed;
    };
    ProfileInfo namesOver = profile;
    namesOver.restaurantNames = namesAtBound;
    namesOver.restaurantNames.last() += QLatin1Char('n');
    ProfileInfo nameOver = profile;
    nameOver.restaurantNames = QStringList { QStringLiteral("A"), overField };
    ProfileInfo tenMegabytes = profile;
    for (int i = 0; i < 1000; ++i)
        tenMegabytes.restaurantNames << QString(3500, QChar(0x9910));
    const struct
    {
        ProfileInfo profile;
        QString problem;
    } profiles[] = {
        { with(&ProfileInfo::username, QString(2 * 1024 * 1024, QLatin1Char('u'))),
            "username is larger than 64 KiB." },
        { with(&ProfileInfo::username, overField), "username is larger than 64 KiB." },
        { with(&ProfileInfo::ksid, overField), "ksid is larger than 64 KiB." },
        { with(&ProfileInfo::imageUrl, overField), "imageUrl is larger than 64 KiB." },
        { with(&ProfileInfo::mobile, overField), "mobile is larger than 64 KiB." },
        { namesOver, "restaurantNames is larger than 1 MiB." },
        { nameOver, "restaurantNames[1] is larger than 64 KiB." },
        { tenMegabytes, "restaurantNames is larger than 1 MiB." },
    };
    for (const auto& c : profiles) {
        SCOPED_TRACE(c.problem.toStdString());
        EXPECT_EQ(toolbox::profileTextsProblem(c.profile), c.problem);
        const auto before = box.snapshot();
        storeops_test::LogEntries log({ QStringLiteral("error") });
        EXPECT_FALSE(store.writer().updateProfile(c.profile));
        ProfileInfo added = c.profile;
        added.id = -1;
        EXPECT_EQ(store.writer().addProfile(added), -1);
        EXPECT_TRUE(box.snapshot() == before);
        const QString logged = log.entries().join(QString());
        EXPECT_TRUE(logged.contains(QStringLiteral("profile 1 is not changed: ") + c.problem))
            << logged.left(2000).toStdString();
        EXPECT_TRUE(logged.contains(QStringLiteral("a profile is not added: ") + c.problem));
    }

    toolbox::utility_structs::GlobalPrintSettings font;
    font.fontStyle = QString(2 * 1024 * 1024, QLatin1Char('s'));
    toolbox::utility_structs::GlobalPrintSettings spacing;
    spacing.spacingBetweenCopies = overField;
    const auto before = box.snapshot();
    EXPECT_FALSE(store.writer().setPrinterGlobalSettings(font));
    EXPECT_FALSE(store.writer().setPrinterGlobalSettings(spacing));
    EXPECT_FALSE(store.writer().updatePrinterWidth(0, overField));
    EXPECT_TRUE(box.snapshot() == before);

    // At their bounds they are stored, and read back whole.
    ProfileInfo atBounds = profile;
    atBounds.username = atField;
    atBounds.ksid = atField;
    atBounds.imageUrl = atField;
    atBounds.mobile = atField;
    atBounds.restaurantNames = namesAtBound;
    EXPECT_EQ(toolbox::profileTextsProblem(atBounds), QString());
    EXPECT_TRUE(store.writer().updateProfile(atBounds));
    font.fontStyle = atField;
    EXPECT_TRUE(store.writer().setPrinterGlobalSettings(font));
    EXPECT_TRUE(store.writer().updatePrinterWidth(0, atField));
    JsonDB reloaded(box.paths);
    const ProfileInfo read = reloaded.reader().profileInfo(1);
    EXPECT_EQ(read.username, atField);
    EXPECT_EQ(read.restaurantNames, namesAtBound);
    // The list takes exactly its bound in the file: from the line after "[" to the "]".
    const QByteArray local = SettingsSandbox::read(box.profileFile(1, QStringLiteral("Settings-Local.json")));
    const int from = local.indexOf("\"restaurantNames\": [\n") + 21;
    EXPECT_EQ(local.indexOf("    ]", from) - from, toolbox::maxRestaurantNamesBytes);
    EXPECT_EQ(reloaded.reader().globalPrintSettings().fontStyle, atField);
}

// A profile of a user name "sN", the login key "k" and restaurant names, taking these bytes in all.
toolbox::utility_structs::ProfileInfo profileTaking(int n, qint64 bytes)
{
    toolbox::utility_structs::ProfileInfo profile;
    profile.id = n;
    profile.username = QStringLiteral("s%1").arg(n);
    profile.ksid = QStringLiteral("k");
    profile.restaurantNames = namesTaking(bytes - 3);
    return profile;
}

// Twelve profiles at every bound made a profile list of 15 million characters, handed back in one reply
// that took nearly the bus's 30 s on a loaded machine: a change that would bring every stored profile's
// texts above their total is refused before anything is written, and says why; one that takes no more
// goes.
TEST_F(EnvLimits, AChangeThatWouldBringTheProfilesAboveTheirTotalIsRefused)
{
    JsonDB store(box.paths);
    const qint64 each = toolbox::maxProfilesBytes / 4;
    for (int n = 1; n <= 4; ++n) {
        ASSERT_EQ(toolbox::profileTextsBytes(profileTaking(n, each)), each);
        ASSERT_EQ(store.writer().addProfile(profileTaking(n, each)), n);
    }
    const auto full = box.snapshot();
    storeops_test::LogEntries log({ QStringLiteral("error") });
    QString refusal;
    EXPECT_EQ(store.writer().addProfile(profileTaking(5, 3), &refusal), -1);
    EXPECT_EQ(refusal, QStringLiteral("the stored profiles would be larger than 4 MiB."));
    refusal.clear();
    EXPECT_FALSE(store.writer().updateProfile(profileTaking(2, each + 1), &refusal));
    EXPECT_EQ(refusal, QStringLiteral("the stored profiles would be larger than 4 MiB."));
    EXPECT_TRUE(box.snapshot() == full);
    EXPECT_TRUE(log.entries().join(QString()).contains(
        QStringLiteral("would take 4194305 bytes as written, more than the 4194304 they may take in all")))
        << log.entries().join(QString()).left(2000).toStdString();

    toolbox::utility_structs::ProfileInfo renamed = profileTaking(2, each);
    renamed.username = QStringLiteral("t2");
    EXPECT_TRUE(store.writer().updateProfile(renamed));
    EXPECT_TRUE(store.writer().updateProfile(profileTaking(3, each - 3)));
    EXPECT_EQ(store.writer().addProfile(profileTaking(5, 3)), 5);
    JsonDB reloaded(box.paths);
    EXPECT_EQ(reloaded.reader().profileInfo(2).username, QStringLiteral("t2"));
    EXPECT_EQ(reloaded.reader().profileInfo(5).username, QStringLiteral("s5"));
    EXPECT_EQ(reloaded.reader().profileInfo(4).restaurantNames, profileTaking(4, each).restaurantNames);
}

// Profiles stored above the total by an earlier version are the merchants': every text of them loads, a
// profile can be replaced by one that takes no more, and only what adds to them is refused.
TEST_F(EnvLimits, ProfilesStoredAboveTheTotalLoadWholeAndCanShrink)
{
    const qint64 each = toolbox::maxProfilesBytes / 4;
    QJsonObject listed;
    for (int n = 1; n <= 6; ++n) {
        listed.insert(QString::number(n), QJsonObject { { "username", QStringLiteral("s%1").arg(n) } });
        ASSERT_TRUE(SettingsSandbox::write(box.profileFile(n, QStringLiteral("Settings-Local.json")),
            profileTaking(n, each).toJson().toUtf8()));
        ASSERT_TRUE(
            SettingsSandbox::write(box.profileFile(n, QStringLiteral("Settings-Runtime.json")), "{}"));
    }
    ASSERT_TRUE(SettingsSandbox::write(box.appFile(QStringLiteral("Settings-App.json")),
        QJsonDocument(QJsonObject { { "profiles", listed } }).toJson()));
    JsonDB store(box.paths);
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(store.reader().profileInfo(n).restaurantNames, profileTaking(n, each).restaurantNames) << n;

    const auto stored = box.snapshot();
    EXPECT_EQ(store.writer().addProfile(profileTaking(7, 3)), -1);
    EXPECT_FALSE(store.writer().updateProfile(profileTaking(1, each + 1)));
    EXPECT_TRUE(box.snapshot() == stored);
    toolbox::utility_structs::ProfileInfo renamed = profileTaking(1, each);
    renamed.username = QStringLiteral("t1");
    EXPECT_TRUE(store.writer().updateProfile(renamed));
    EXPECT_TRUE(store.writer().updateProfile(profileTaking(2, 3)));
    JsonDB reloaded(box.paths);
    EXPECT_EQ(reloaded.reader().profileInfo(1).username, QStringLiteral("t1"));
    EXPECT_TRUE(reloaded.reader().profileInfo(2).restaurantNames.isEmpty());
    EXPECT_EQ(reloaded.reader().profileInfo(6).restaurantNames, profileTaking(6, each).restaurantNames);
}

// Qt's JSON parser drops a byte-order mark that opens a string, and the store reads back what it wrote: a
// user name "\ufeffX" came back as "X", and a value's name "\ufeffX" replaced the value named "X".
TEST_F(EnvLimits, TextsOpeningWithAByteOrderMarkComeBackAsGiven)
{
    const QString mark(QChar(0xFEFF));
    toolbox::utility_structs::ProfileInfo profile;
    profile.username = mark + QStringLiteral("shop");
    profile.ksid = mark + QStringLiteral("key");
    profile.mobile = mark + mark + QStringLiteral("1");
    profile.restaurantNames = QStringList { mark + QStringLiteral("A"), mark, QStringLiteral("B") + mark };
    JsonDB store(box.paths);
    ASSERT_EQ(store.writer().addProfile(profile), 1);
    ASSERT_TRUE(store.writer().setEnvSettings(QStringLiteral("X"), QStringLiteral("plain")));
    ASSERT_TRUE(store.writer().setEnvSettings(mark + QStringLiteral("X"), mark + QStringLiteral("marked")));
    JsonDB reloaded(box.paths);
    for (JsonDB* db : { &store, &reloaded }) {
        const toolbox::utility_structs::ProfileInfo read = db->reader().profileInfo(1);
        EXPECT_EQ(read.username, profile.username);
        EXPECT_EQ(read.ksid, profile.ksid);
        EXPECT_EQ(read.mobile, profile.mobile);
        EXPECT_EQ(read.restaurantNames, profile.restaurantNames);
        EXPECT_EQ(db->reader().profilesMap().value(1), profile.username);
        EXPECT_EQ(db->reader().getEnvSettings(QStringLiteral("X")), QStringLiteral("plain"));
        EXPECT_EQ(db->reader().getEnvSettings(mark + QStringLiteral("X")), mark + QStringLiteral("marked"));
    }
}

// The written size of any text: what Qt's JSON writer puts between the quotes, on texts of every kind of
// unit (controls, escapes, ASCII, two- and three-byte characters, pairs and lone surrogates).
TEST(EnvValueLimit, JsonTextSizeCountsAsTheWriterWrites)
{
    const char16_t units[] = { 0x00, 0x01, 0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x1F, 0x20, u'"', u'\\', u'/', 0x7F,
        0x80, 0x7FF, 0x800, 0x4E2D, 0xFFFF, 0xD83D, 0xDE00, 0xDBFF, 0xDC00 };
    QRandomGenerator random(69);
    for (int round = 0; round < 4000; ++round) {
        QString text;
        const int length = static_cast<int>(random.bounded(12));
        for (int i = 0; i < length; ++i)
            text.append(QChar(units[random.bounded(static_cast<quint32>(std::size(units)))]));
        const QByteArray written = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
        ASSERT_EQ(toolbox::jsonTextSize(text), written.size() - 4) << written.toHex().toStdString();
        for (qint64 limit : { written.size() - 5, written.size() - 4 })
            EXPECT_EQ(toolbox::fitsStoredText(text, limit), written.size() - 4 <= limit);
    }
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
