// The login key's masking on texts made to defeat it: escapes that spell a backslash with one backslash,
// wrappings that escape the text once more at every level, keys spelled so that the strings around them
// pair the wrong way round. Whatever the text, the copy is masked with memory in proportion to it, is no
// longer than it plus a note, and masking it again changes nothing.
#include "toolbox/ipc_define/request_msg.h"
#include "toolbox/ksid_blanking.h"

#include <testsupport/small_address_space.h>

#include <gtest/gtest.h>

namespace {

using toolbox::KsidMasking;
using toolbox::maskKsid;
using toolbox::ipc_define::RequestMsg;

// What a copy may add to twice its text (a value of one character written as ""): the note that stands
// for what it withholds.
constexpr int kGrowth = 64;
const QString kSecret = QStringLiteral("SECRET123");
const KsidMasking kMaskings[] = { KsidMasking::Blank, KsidMasking::LeaveOut };

// The masking of the text in either way fails no bound: 1 when one does.
int boundFailed(const QString& text, const QString& secret = kSecret)
{
    for (const KsidMasking masking : kMaskings) {
        const QString masked = maskKsid(text, masking);
        if (masked.size() > 2 * text.size() + kGrowth || masked.contains(secret)
            || maskKsid(masked, masking) != masked)
            return 1;
    }
    return 0;
}

// Runs the check in a child that may map 64 bytes a character of the text and 64 MiB besides.
::testing::AssertionResult boundedInLittleMemory(const QString& text, const QString& secret = kSecret)
{
    const std::size_t room = 64 * static_cast<std::size_t>(text.size()) + (64 << 20);
    return testsupport::ranInSmallAddressSpace(room, [&text, &secret] { return boundFailed(text, secret); });
}

// "\u005C" spells a backslash with one backslash: each reading of the escapes takes five characters off
// the chain and leaves a chain, about size / 5 levels deep.
QString escapeChain(int size)
{
    return QStringLiteral("\\u005C") + QStringLiteral("u005C").repeated(size / 5);
}

QString ordinaryText(int size)
{
    return QStringLiteral("Two bowls of noodles, no chili; ring twice. ").repeated(size / 45);
}

struct ChainCase
{
    const char* name;
    QString text;
};

std::vector<ChainCase> chainCases()
{
    std::vector<ChainCase> cases;
    for (const int size : { 1 << 10, 40 << 10, 70 << 10, 1 << 20 }) {
        const QString chain = escapeChain(size);
        const QString keyed = QStringLiteral(R"({"ksid": "%1"} )").arg(kSecret);
        cases.push_back({ "alone", chain });
        cases.push_back({ "after a key", keyed + chain });
        cases.push_back({ "before ordinary text", keyed + chain + ordinaryText(100 << 10) });
        RequestMsg request(QStringLiteral("printOrder"));
        request.addArgument(QStringLiteral("js-7"));
        request.addArgument(QStringLiteral(R"({"id": "1", "notes": ["%1", "%2"]})").arg(keyed, chain));
        cases.push_back({ "in an order's note", request.toString() });
    }
    return cases;
}

TEST(KsidHostileTexts, EscapeChainsOfAnySizeAreMaskedInLittleMemory)
{
    for (const ChainCase& c : chainCases()) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.text.size()) + " chars");
        EXPECT_TRUE(boundedInLittleMemory(c.text));
    }
}

// A chain that ends in the name escaped deeper than the masking reads is held back from the chain on, with
// a note of its length; what comes before it stays. A chain that only ever reads as backslashes spells no
// name and comes back as it was.
TEST(KsidHostileTexts, WhatIsEscapedTooDeeplyIsHeldBack)
{
    const QString before = QStringLiteral("order 12 sent, ");
    const QString chain = escapeChain(1000) + QStringLiteral("u006Bsid=SECRET123 ordinary");
    EXPECT_EQ(toolbox::blankKsid(before + chain),
        before + QStringLiteral("<%1 chars withheld: escaped deeper than the log reads>").arg(chain.size()));
    const QString spellsNothing = before + escapeChain(1000) + QStringLiteral(" ordinary");
    EXPECT_EQ(toolbox::blankKsid(spellsNothing), spellsNothing);
}

// "ksid":SECRET123 with every backslash written as \u005c and every quote as \u0022, once per level: the
// masking's edits are never escaped once more per level, so the copy never grows.
QString wrapped(const QString& value, int levels)
{
    QString text = QStringLiteral(R"("ksid":)") + value;
    for (int level = 0; level < levels; ++level) {
        text.replace(QLatin1Char('\\'), QStringLiteral("\\u005c"));
        text.replace(QLatin1Char('"'), QStringLiteral("\\u0022"));
    }
    return text;
}

TEST(KsidHostileTexts, WrappingsOfEveryDepthDoNotGrow)
{
    for (int levels = 1; levels <= 40; ++levels) {
        SCOPED_TRACE(levels);
        EXPECT_TRUE(boundedInLittleMemory(wrapped(kSecret, levels)));
        EXPECT_TRUE(boundedInLittleMemory(
            QStringLiteral("{%1, %1}").arg(wrapped(QStringLiteral("1"), levels)), "\"1"));
    }
    // A member's number becomes "", one character longer, and no more.
    const QString bare = QStringLiteral(R"({"ksid":1,"a":2})").repeated(100);
    EXPECT_EQ(toolbox::blankKsid(bare), QStringLiteral(R"({"ksid":"","a":2})").repeated(100));
}

// Keys a reader takes for one, in texts that hide them from a reading of the strings as they pair up.
const char* const kReadableKeys[] = {
    R"(k\siD:"SECRET123)",
    R"(opened k\u0073id="SECRET123")",
    R"({k\u0073id: "SECRET123"})",
    R"({\ksi\d: "SECRET123"})",
    R"(opened ksid\u003d"SECRET123")",
    R"({"note": "{k\\u0073id: \"SECRET123\"}"})",
    R"(a" cut {"ksid": "SECRET123", "u": 1)",
    R"(2" screen {"ksid": "SECRET123"} ")",
    "Cookie: ksid = SECRET123; b=2",
    "Cookie: ksid= SECRET123",
    "{ksid : 'SECRET123'}",
    "{'ksid': 'SECRET123'}",
    "/cb?state=%7B%22ksid%22%3A%22SECRET123%22%7D&a=1",
    "KSiD:SECRET123 d",
    "?ksid=SECRET123\"x\"",
    "?ksid=S\"SECRET123\"",
    // Decoded, then read as a string's inside twice: "ksid":"SECRET123".
    R"(%5C%5C"ksid"%3A%5C\"SECRET123%5C%22)",
    // Decoded, a query's value or a line that holds a header: "ksid:" whose value is the rest of the line.
    "=ksid{:%3D%3Dk%73id:=?}SECRET123ksid",
    "a=%3Dksid:x}SECRET123",
    "=(%20%0AKsiD:=,SECRET123",
};

TEST(KsidHostileTexts, KeysEveryReaderFindsAreMasked)
{
    for (const char* text : kReadableKeys) {
        SCOPED_TRACE(text);
        EXPECT_EQ(boundFailed(QString::fromUtf8(text)), 0);
        RequestMsg request(QStringLiteral("printOrder"));
        request.addArgument(QString::fromUtf8(text));
        EXPECT_EQ(boundFailed(request.toString()), 0) << "in a request's string";
    }
}

// Taking out a member never joins the text on its two sides into a new name: it is blanked there.
TEST(KsidHostileTexts, LeavingOutJoinsNoNewName)
{
    EXPECT_EQ(maskKsid(QStringLiteral(R"(k"ksid":1,sid=SECRET123)"), KsidMasking::LeaveOut),
        QStringLiteral(R"(k"ksid":"",sid=SECRET123)"));
}

// An emptied "name:" or "name=" does not take what follows for its value when masked again.
TEST(KsidHostileTexts, MaskedCopiesStayAsTheyAre)
{
    const struct
    {
        const char* text;
        const char* masked;
    } cases[] = {
        { "KSiD:P d", "KSiD:" },
        { "?ksid=S\"x\"&a=1", "?ksid=&a=1" },
        { "ksid:\nHost: a.test", "ksid:\nHost: a.test" },
        { "ksid: S\nHost: a.test", "ksid: \nHost: a.test" },
        { R"({"url": "/p?ksid=S", "b": "x"})", R"({"url": "/p?ksid=", "b": "x"})" },
    };
    for (const auto& c : cases) {
        for (const KsidMasking masking : kMaskings) {
            const QString masked = maskKsid(QString::fromUtf8(c.text), masking);
            EXPECT_EQ(masked.toStdString(), std::string(c.masked));
            EXPECT_EQ(maskKsid(masked, masking), masked) << c.text;
        }
    }
}

} // namespace
