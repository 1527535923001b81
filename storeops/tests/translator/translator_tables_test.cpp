#include "translator/translator_tables.h"

#include <packreader/res_loader.h>
#include <testsupport/zip_pack.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using storeops::TranslatorTables;

namespace {

std::u16string pinyinOf(const TranslatorTables& tables, char16_t c)
{
    const std::u16string* pinyin = tables.pinyin(c);
    return pinyin ? *pinyin : u"<none>";
}

} // namespace

TEST(TranslatorTablesTest, ReadsTheThreeFilesOfThePack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString packPath = dir.filePath(QStringLiteral("sorbane.pak"));
    ASSERT_TRUE(testsupport::writePack(packPath,
        {
            { QStringLiteral("data/gb2312.dat"), "4E2D\n56FD\n" },
            { QStringLiteral("data/unicode_pinyin.dat"), "4E2D zhong1\n3400 qiu1\n" },
            { QStringLiteral("data/traditional_simplified.dat"), "國国\n" },
        }));

    // The readings come only from the pack's files: 4E2D and 56FD enter the GB2312 table, and 3400
    // gets its pinyin without the tone digit.
    const TranslatorTables tables = TranslatorTables::fromPack(*resource::ResLoader::get(packPath));

    EXPECT_TRUE(tables.isInGb2312(u'中'));
    EXPECT_TRUE(tables.isInGb2312(u'国'));
    EXPECT_FALSE(tables.isInGb2312(u'\u3400'));
    EXPECT_EQ(pinyinOf(tables, u'\u3400'), u"qiu");
    EXPECT_EQ(tables.simplified(u'國'), u'国');
    EXPECT_EQ(tables.traditional(u'国'), u'國');
}

TEST(TranslatorTablesTest, MissingPackLeavesEveryTableEmpty)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TranslatorTables tables
        = TranslatorTables::fromPack(*resource::ResLoader::get(dir.filePath(QStringLiteral("none.pak"))));

    EXPECT_TRUE(tables.isInGb2312(u'°')) << "Latin-1 needs no table";
    EXPECT_FALSE(tables.isInGb2312(u'中'));
    EXPECT_EQ(tables.pinyin(u'中'), nullptr);
    // With no pair known, each conversion returns the character it was given.
    EXPECT_EQ(tables.simplified(u'國'), u'國');
    EXPECT_EQ(tables.traditional(u'国'), u'国');
}

TEST(TranslatorTablesTest, Gb2312StopsAtTheFirstTokenThatIsNotHexadecimal)
{
    TranslatorTables tables;
    // Tokens are split on any white space and read as hexadecimal in either case. 1A5927 keeps its
    // low 16 bits, 5927. The first token that is not hex, xyz, ends the reading, so 5B57 after it
    // is never added.
    tables.readGb2312(QStringLiteral("  4e2d\t56FD\r\n 1A5927 xyz 5B57"));

    EXPECT_TRUE(tables.isInGb2312(u'中'));
    EXPECT_TRUE(tables.isInGb2312(u'国'));
    EXPECT_TRUE(tables.isInGb2312(u'大')) << "a number beyond 16 bits keeps its low bits";
    EXPECT_FALSE(tables.isInGb2312(u'字'));
}

TEST(TranslatorTablesTest, PinyinLines)
{
    struct Case
    {
        const char* name;
        QString text;
        char16_t character;
        std::u16string pinyin;
    };
    // Each case reads into a fresh table so no earlier line leaks in. "U+4E2D" fails as a code,
    // yet the line after it still counts.
    const Case cases[] = {
        { "tone digit dropped", QStringLiteral("4E2D zhong1\n"), u'中', u"zhong" },
        { "five characters keep four", QStringLiteral("4E2D abcde"), u'中', u"abcd" },
        { "carriage return and tabs", QStringLiteral("4E2D\tzhong1\r\n"), u'中', u"zhong" },
        { "one-character token is no reading", QStringLiteral("4E2D 1\n"), u'中', u"<none>" },
        { "line without a code is ignored", QStringLiteral("U+4E2D zhong1\n56FD guo2"), u'国', u"guo" },
        { "line without a token is ignored", QStringLiteral("4E2D\n"), u'中', u"<none>" },
        { "later line wins", QStringLiteral("4E2D zhong1\n4E2D zhong4\n"), u'中', u"zhong" },
        { "low 16 bits", QStringLiteral("14E2D zhong1\n"), u'中', u"zhong" },
    };
    for (const Case& c : cases) {
        TranslatorTables tables;
        tables.readPinyin(c.text);
        EXPECT_EQ(pinyinOf(tables, c.character), c.pinyin) << c.name;
    }
}

TEST(TranslatorTablesTest, TraditionalSimplifiedPairsSkipWhiteSpaceBeforeEachCharacter)
{
    TranslatorTables tables;
    // Characters are taken in twos, and white space, including line breaks, is skipped before each
    // one. So " 發 发" still pairs, and 單 at the end has no partner.
    tables.readTraditionalSimplified(QStringLiteral("國国\n 發 发\r\n髮发\n單"));

    EXPECT_EQ(tables.simplified(u'國'), u'国');
    EXPECT_EQ(tables.simplified(u'發'), u'发');
    EXPECT_EQ(tables.simplified(u'髮'), u'发');
    EXPECT_EQ(tables.traditional(u'发'), u'髮') << "the later pair wins";
    EXPECT_EQ(tables.simplified(u'單'), u'單') << "an unpaired last character maps nothing";
}
