/*
 * Tests the translator against the real pack found beside the test program. One test makes the
 * very first call from many threads at once; the other samples each of the generated tables.
 */
#include "support/core_application.h"

#include <storeops/translator.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Translator = storeops::Translator;

namespace {

// The translator reads the sorbane.pak that the build puts beside the programs (and this test), found
// through the application's folder.
class TranslatorTest : public ::testing::Test
{
protected:
    // The core application must exist before any call, because the pack is found through the
    // application's folder.
    static void SetUpTestSuite() { ensureCoreApplication(); }
};

} // namespace

TEST_F(TranslatorTest, EightThreadsMakingTheFirstCallAllSeeTheFullTables)
{
    constexpr int threadCount = 8;
    std::vector<std::u16string> pinyins(threadCount);
    // The type is int rather than bool because std::vector<bool> packs its elements into shared
    // bits, and threads writing neighbouring elements would race.
    std::vector<int> inGb2312(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        // All eight threads make their first call together, and each must see complete tables
        // rather than a half-loaded state.
        threads.emplace_back([i, &pinyins, &inGb2312] {
            pinyins[i] = Translator::toPinyin(u"\u9F98");
            inGb2312[i] = Translator::isInGB2312(u'\u9F44');
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < threadCount; ++i) {
        EXPECT_EQ(pinyins[i], u"da") << "thread " << i;
        EXPECT_TRUE(inGb2312[i]) << "thread " << i;
    }
}

TEST_F(TranslatorTest, GeneratedTables)
{
    EXPECT_TRUE(Translator::isInGB2312(u'中'));
    EXPECT_TRUE(Translator::isInGB2312(u'￥'));
    EXPECT_TRUE(Translator::isInGB2312(u'°'));
    EXPECT_FALSE(Translator::isInGB2312(u'國'));
    EXPECT_FALSE(Translator::isInGB2312(u'\u3400'));

    EXPECT_EQ(Translator::toPinyin(u'\u3400'), u"qiu");
    EXPECT_EQ(Translator::toPinyin(u'略'), u"lve") << "ü is spelled v";
    EXPECT_EQ(Translator::toPinyin(u"中国"), u"zhongguo");
    EXPECT_EQ(Translator::toPinyin(u'A'), u"(*)");
    EXPECT_EQ(Translator::toPinyin(u"😀"), u"(*)(*)") << "a character beyond 16 bits is two unknown units";
    EXPECT_EQ(Translator::toPinyin(u""), u"");

    // Only characters that have a pair change; the Latin letters, the space and the digit pass
    // through.
    EXPECT_EQ(Translator::toSimplifiedChinese(u"青禾桌訂單 A1"), u"青禾桌订单 A1");
    EXPECT_EQ(Translator::toSimplifiedChinese(u"乾"), u"乾") << "also a simplified character";
    EXPECT_EQ(Translator::toSimplifiedChinese(u""), u"");
    EXPECT_EQ(Translator::toTraditionalChinese(u"订单"), u"訂單");
    EXPECT_EQ(Translator::toTraditionalChinese(u""), u"");
}
