// The login key's masking by value, beside its rules on the name: a key the programs remembered, or a value
// found under the name, is taken out wherever it stands in a logged text, as written, JSON-escaped or
// percent-encoded, under a name spelled past the rules or under none.
#include "toolbox/ipc_define/request_msg.h"
#include "toolbox/ksid_blanking.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

using toolbox::KsidMasking;
using toolbox::maskKsid;

// A profile's stored key as the programs remember it; no test of the masking by name uses it.
const QString kStoredKey = QStringLiteral("Pr0fil3Key/7+q\"z");
// A stored key that starts with the letter of a JSON escape ("\n").
const QString kKeyOfAnEscapesLetter = QStringLiteral("nAb12cdef9");

QString inRequest(const QString& text)
{
    toolbox::ipc_define::RequestMsg request(QStringLiteral("printOrder"));
    request.addArgument(text);
    return request.toString();
}

struct KnownCase
{
    const char* name;
    QString text;
    QString masked;
    // Where leaving the member out differs from blanking it.
    QString leftOut = QString();
};

// Percent-encoding with hex digits in lower case.
QString lowerHex(QString encoded)
{
    for (int at = encoded.indexOf(QLatin1Char('%')); at >= 0;
         at = encoded.indexOf(QLatin1Char('%'), at + 1)) {
        encoded[at + 1] = encoded.at(at + 1).toLower();
        encoded[at + 2] = encoded.at(at + 2).toLower();
    }
    return encoded;
}

// The text as a JSON string's inside.
QString jsonEscaped(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""));
}

std::vector<KnownCase> knownCases()
{
    toolbox::rememberKsid(kStoredKey);
    toolbox::rememberKsid(kKeyOfAnEscapesLetter);
    const QString escaped = jsonEscaped(kStoredKey);
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(kStoredKey));
    const QString request = inRequest("token: " + kStoredKey);
    const QString twice = inRequest(request);
    const QString thrice = inRequest(twice);
    return {
        // As written and JSON-escaped up to three times: records travel as JSON texts in the strings of
        // requests, and those in log lines.
        { "stored key escaped twice", twice, QString(twice).remove(jsonEscaped(escaped)) },
        { "stored key escaped three times", thrice,
            QString(thrice).remove(jsonEscaped(jsonEscaped(escaped))) },
        // Where the key starts with the letter of an escape, the escape goes with it: JSON stays JSON.
        { "stored key after an escape", R"({"a":"x\)" + kKeyOfAnEscapesLetter + R"(","b":1})",
            R"({"a":"x","b":1})" },
        { "stored key under no name", "session " + kStoredKey + " opened", "session  opened" },
        { "stored key JSON-escaped under a name the rules do not read",
            R"({"note":"ks\u200Bid=)" + escaped + R"(", "a": 1})", R"({"note":"ks\u200Bid=", "a": 1})" },
        { "stored key escaped in a request's string", request, QString(request).remove(escaped) },
        { "stored key percent-encoded", "/cb?state=" + encoded + "&b=2", "/cb?state=&b=2" },
        { "stored key percent-encoded in lower-case hex", "/cb?state=" + lowerHex(encoded) + "&b=2",
            "/cb?state=&b=2" },
        // A value found under the name goes wherever it stands in the same text.
        { "found value echoed elsewhere", R"({"ksid":"F0undValue9","echo":"you sent F0undValue9"})",
            R"({"ksid":"","echo":"you sent "})", R"({"echo":"you sent "})" },
        { "found value that starts with an escape, echoed as read",
            R"({"ksid":"\u0053ecr3tKey9","echo":"Secr3tKey9"})", R"({"ksid":"","echo":""})",
            R"({"echo":""})" },
        { "found value of a query echoed as a server reads it",
            R"(GET /p?ksid=F0und%2FValue9 {"echo":"F0und/Value9"})", R"(GET /p?ksid= {"echo":""})" },
        // A value too short to be a key stays elsewhere: it may be any word.
        { "short value", "ksid=abc then abc", "ksid= then abc" },
    };
}

class KnownKeysTest : public testing::TestWithParam<KnownCase>
{
};

TEST_P(KnownKeysTest, TheKeyGoesWhereverItStands)
{
    const KnownCase& c = GetParam();
    for (const KsidMasking masking : { KsidMasking::Blank, KsidMasking::LeaveOut }) {
        const QString masked = maskKsid(c.text, masking);
        const bool leftOut = masking == KsidMasking::LeaveOut && !c.leftOut.isNull();
        EXPECT_EQ(masked.toStdString(), (leftOut ? c.leftOut : c.masked).toStdString());
        EXPECT_EQ(maskKsid(masked, masking), masked) << "masked again";
    }
}

void PrintTo(const KnownCase& c, std::ostream* os)
{
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(KsidKnownKeys, KnownKeysTest, testing::ValuesIn(knownCases()));

// Only a text of a key's shape is remembered: no word of a text, no number, nothing a program prints for
// a missing value, nothing that could match JSON's structure, no quote or backslash at either end. Texts
// that hold them come back as they were, and JSON stays JSON.
TEST(KsidKnownKeys, TextsNotShapedAsKeysAreNotRemembered)
{
    const QString texts[] = { QStringLiteral("password"), QStringLiteral("restaurant"),
        QStringLiteral("12345678"), QStringLiteral("undefined"), QStringLiteral("[object Object]"),
        QStringLiteral("Ab12cdef\""), QStringLiteral("\"Ab12cdef"), QStringLiteral("Ab12cdef\\"),
        QStringLiteral("Ab12 cdef"), QStringLiteral("1,\"b\":2"), QStringLiteral("Ab12cdef\n") };
    for (const QString& text : texts)
        toolbox::rememberKsid(text);
    const QString logged[] = {
        QStringLiteral("password reset for restaurant 12345678: undefined, got [object Object]"),
        QStringLiteral(R"({"a":"Ab12cdef","b":1,"c":"Ab12cdef\\","d":"Ab12 cdef"})"),
        QStringLiteral("Ab12cdef\nnext"),
    };
    for (const QString& text : logged)
        EXPECT_EQ(toolbox::blankKsid(text).toStdString(), text.toStdString());
}

// A key of eight characters is remembered; one of seven, which a word of ordinary text may be, is not.
TEST(KsidKnownKeys, KeysFromEightCharactersOnAreRemembered)
{
    toolbox::rememberKsid(QStringLiteral("Ab3defg"));
    toolbox::rememberKsid(QStringLiteral("Ab3defgh"));
    EXPECT_EQ(toolbox::blankKsid(QStringLiteral("x Ab3defg y Ab3defgh z")), QStringLiteral("x Ab3defg y  z"));
}

// Remembering changes what every later masking of the process takes out: a child process does it.
TEST(KsidKnownKeysDeathTest, TheLast32AreKeptAndAKeyRememberedAgainIsTheNewest)
{
    EXPECT_EXIT(
        {
            const auto key
                = [](int i) { return QStringLiteral("Key%1abcd").arg(i, 2, 10, QLatin1Char('0')); };
            QString text;
            for (int i = 0; i < 32; ++i)
                toolbox::rememberKsid(key(i));
            // The first is in use again; the 33rd then takes the place of the oldest, the second.
            toolbox::rememberKsid(key(0));
            toolbox::rememberKsid(key(32));
            for (int i = 0; i <= 32; ++i)
                text += key(i) + QLatin1Char(' ');
            const QString masked = toolbox::blankKsid(text).simplified();
            std::fprintf(stderr, "kept: %s\n", qPrintable(masked));
            std::exit(masked == key(1) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "kept: Key01abcd");
}

} // namespace
