// The login key's masking reads a text at every level of its escaping, percent-encoding as JSON escapes:
// a key is masked wherever one of those readings finds it, and only a name that a reading deeper than the
// masking's could spell is held back, so ordinary texts escaped deeply come back as they were.
#include "toolbox/ipc_define/request_msg.h"
#include "toolbox/ksid_blanking.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using toolbox::KsidMasking;
using toolbox::maskKsid;
using toolbox::ipc_define::RequestMsg;

const KsidMasking kMaskings[] = { KsidMasking::Blank, KsidMasking::LeaveOut };

struct MaskedCase
{
    const char* text;
    // The copy blanked; a copy with members left out holds no "SECRET" either.
    const char* blanked;
};

void PrintTo(const MaskedCase& c, std::ostream* os)
{
    *os << c.text;
}

class QueryReadingsTest : public testing::TestWithParam<MaskedCase>
{
};

TEST_P(QueryReadingsTest, TheKeyIsMaskedInEveryReadingAndTheCopyStays)
{
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(maskKsid(text, KsidMasking::Blank).toStdString(), std::string(GetParam().blanked));
    for (const KsidMasking masking : kMaskings) {
        const QString masked = maskKsid(text, masking);
        EXPECT_FALSE(masked.contains(QLatin1String("SECRET"))) << masked.toStdString();
        EXPECT_EQ(maskKsid(masked, masking), masked) << "masked again";
    }
}

// Percent-encoding read like a level of JSON escapes, once or twice, inside and around JSON; what follows
// a name read at each level.
INSTANTIATE_TEST_SUITE_P(KsidEncodedLevels, QueryReadingsTest,
    testing::Values(MaskedCase { "/cb?d=%5C%22ksid%5C%22%3A%5C%22SECRET2%5C%22",
                        "/cb?d=%5C%22ksid%5C%22%3A%5C%22%5C%22" },
        MaskedCase { "?data=%7B%22order%22%3A%22%7B%5C%22ksid%5C%22%3A%5C%22SECRET3%5C%22%7D%22%7D",
            "?data=%7B%22order%22%3A%22%7B%5C%22ksid%5C%22%3A%5C%22%5C%22%7D%22%7D" },
        MaskedCase { "next=%252Fp%253Fksid%253DSECRET1", "next=%252Fp%253Fksid%253D" },
        MaskedCase { "next=%252Fp%253F%256B%2573id%253DSECRET4%2526a%253D1&b=2",
            "next=%252Fp%253F%256B%2573id%253D%2526a%253D1&b=2" },
        MaskedCase { R"({"url":"/cb?d=%7B%5C%22ksid%5C%22%3A%5C%22SECRET5%5C%22%7D"})",
            R"({"url":"/cb?d=%7B%5C%22ksid%5C%22%3A%5C%22%5C%22%7D"})" },
        MaskedCase { R"({"log":"{\"url\":\"/cb?d=%7B%22ksid%22%3A%22SECRET6%22%7D\"}"})",
            R"({"log":"{\"url\":\"/cb?d=%7B%22ksid%22%3A%22%22%7D\"}"})" },
        MaskedCase { "/p?ksid%3Dab%2526SECRETB", "/p?ksid%3D" }));

// A value ends where the level that reads its name and separator ends it: at a "&", "#", ";" or blank
// written so, not at one it holds encoded, which is part of the key.
INSTANTIATE_TEST_SUITE_P(KsidEncodedEnds, QueryReadingsTest,
    testing::Values(MaskedCase { "?ksid=%23SECRET123&x=1", "?ksid=&x=1" },
        MaskedCase { "?ksid=ab%26SECRET123", "?ksid=" },
        MaskedCase { "/p?%6Bsid=ab%26SECRETA&x=1", "/p?%6Bsid=&x=1" },
        MaskedCase { "Cookie: a=1; ksid=%22SECRET7%3B%22; b=2", "Cookie: a=1; ksid=; b=2" },
        MaskedCase { "Set-Cookie: KSID=ab%3BSECRET8; Path=/", "Set-Cookie: KSID=; Path=/" },
        MaskedCase { "Referer: https://a.test/?next=%2Fp%3Fksid%3Dab%2526SECRET9%2523x",
            "Referer: https://a.test/?next=%2Fp%3Fksid%3D" },
        // A comma is part of a query's value; a header's value is the rest of its line, also where the
        // header is a string's text.
        MaskedCase { "?ksid=a,SECRET&x=1", "?ksid=&x=1" },
        // On a cookie header's line only ";" ends the value: a cookie may hold "&".
        MaskedCase { "Cookie: a=1; ksid=ab&SECRET; b=2", "Cookie: a=1; ksid=; b=2" },
        MaskedCase { R"({"h": 1,Set-Cookie: ksid='SECRET; Path=/)", R"({"h": 1,Set-Cookie: ksid=; Path=/)" },
        MaskedCase { "Host: a.test\r\nksid: a, \"SECRET\"\r\nX: 1", "Host: a.test\r\nksid: \r\nX: 1" },
        MaskedCase { R"({"note": "ksid: a,SECRET", "b": 1})", R"({"note": "ksid: ", "b": 1})" },
        // A backslash that escapes nothing at any level is a character of the value.
        MaskedCase { R"({"note": "ksid: a,S *\\u0ESECRET", "b": 1})", R"({"note": "ksid: ", "b": 1})" },
        MaskedCase { R"({"ksid : "=SECRET  "u,y": 1})", R"({"ksid : ": 1})" }));

// A line of the order's note drawn with backslashes.
QString decorativeLine(int backslashes)
{
    return QString(backslashes, QLatin1Char('\\'));
}

QString printOrderRequest(const QJsonObject& order)
{
    RequestMsg request(QStringLiteral("printOrder"));
    request.addArgument(QStringLiteral("js-7"));
    request.addArgument(QString::fromUtf8(QJsonDocument(order).toJson(QJsonDocument::Compact)));
    request.addArgument(1);
    return request.toString();
}

// The text as a string of one more log record.
QString inRecord(const QString& text)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject { { "message", text } }).toJson(QJsonDocument::Compact));
}

QString nested(const QString& innermost, int levels)
{
    QString text = innermost;
    for (int level = 0; level < levels; ++level) {
        RequestMsg request(QStringLiteral("printOrder"));
        request.addArgument(QStringLiteral("js-%1").arg(level));
        request.addArgument(text);
        text = request.toString();
    }
    return text;
}

struct OrdinaryCase
{
    const char* name;
    QString text;
};

std::vector<OrdinaryCase> ordinaryCases()
{
    const QString note = QStringLiteral("面条 ") + decorativeLine(8) + QStringLiteral(" no chili");
    const QJsonObject order { { "id", "12345" }, { "ksid", "SECRET" }, { "note", note } };
    const QString profile = QStringLiteral(R"({"username": "merchant", "ksid": "SECRET", "note": "a\\b"})");
    return {
        { "a note's line of 8 backslashes", printOrderRequest(order) },
        { "a note's line of 4 backslashes in a log record",
            inRecord(
                printOrderRequest(QJsonObject { { "ksid", "SECRET" }, { "note", decorativeLine(4) } })) },
        { "a request nested six levels", nested(profile, 6) },
        { "a line of 64 backslashes and a path",
            QStringLiteral(R"(ksid=SECRET; saved to C:\dir\)") + decorativeLine(64) },
        { "percent signs escaped deeply", nested(QStringLiteral("100%25 of %2525 ksid=SECRET"), 9) },
    };
}

// No reading could spell the name where the escapes go deeper than the masking reads: the text comes back
// as it was, only the key's value taken out.
TEST(KsidReadings, OrdinaryTextsEscapedDeeplyComeBackAsTheyWere)
{
    for (const OrdinaryCase& c : ordinaryCases()) {
        SCOPED_TRACE(c.name);
        const QString masked = toolbox::blankKsid(c.text);
        EXPECT_EQ(masked.toStdString(), QString(c.text).remove(QStringLiteral("SECRET")).toStdString());
    }
    const QString deepNote = nested(QStringLiteral("a note"), 12);
    EXPECT_EQ(toolbox::blankKsid(deepNote), deepNote);
}

// "ksid=SECRET" escaped so deeply that no reading of the masking reaches it: held back from the run of
// non-blank characters that holds it, with what comes before it kept.
TEST(KsidReadings, NamesOnlyADeeperReadingSpellsAreHeldBack)
{
    QString jsonEscaped = QStringLiteral(R"({"ksid": "SECRET", "a": "b"})");
    for (int level = 0; level < 9; ++level)
        jsonEscaped = inRecord(jsonEscaped);
    const QString percentEscaped
        = QStringLiteral("%") + QStringLiteral("25").repeated(9) + QStringLiteral("6Bsid=SECRET");
    const QString escapedSeparator
        = QStringLiteral("ksid") + decorativeLine(255) + QStringLiteral("u003DSECRET");
    const struct
    {
        QString kept;
        QString deep;
    } cases[] = {
        { QString(), jsonEscaped },
        { QString(), percentEscaped },
        { QString(), escapedSeparator },
        // Nor is the note read as the value of a name before it: the separator goes with what is held back.
        { QStringLiteral("Cookie: ksid "), QStringLiteral("= ") + percentEscaped },
    };
    for (const auto& c : cases) {
        const QString before = QStringLiteral("order 12 sent, ") + c.kept;
        const QString masked = toolbox::blankKsid(before + c.deep + QStringLiteral(" after"));
        EXPECT_EQ(masked.toStdString(),
            (before
                + QStringLiteral("<%1 chars withheld: escaped deeper than the log reads>")
                      .arg(c.deep.size() + 6))
                .toStdString());
    }
}

} // namespace
