// Where the login key's value ends in the texts the programs log: a value never takes more than itself,
// JSON stays JSON with the key's value made "" or its member left out, and keys spelled to slip past
// where a value ends are masked all the same.
#include "toolbox/ksid_blanking.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using toolbox::KsidMasking;
using toolbox::maskKsid;

struct EndCase
{
    const char* name;
    QString text;
    QString blanked;
    QString leftOut;
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

// Log lines that follow a masked line, each as ordinary as an order's.
QString logLines(int count)
{
    return QStringLiteral("\n2026-12-16 09:00:00 order 12 printed on Kitchen, 2 copies").repeated(count);
}

// `text` as a JSON string's inside, `times` times over.
QString jsonEscaped(QString text, int times)
{
    for (int i = 0; i < times; ++i) {
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('"'), QLatin1String("\\\""))
            .replace(QLatin1Char('\n'), QLatin1String("\\n"));
    }
    return text;
}

// `json` as the text of a string member of a record, `readings` times over.
QString heldDown(QString json, int readings)
{
    for (int i = 0; i < readings; ++i)
        json = QStringLiteral("{\"r\":\"") + jsonEscaped(json, 1) + QStringLiteral("\"}");
    return json;
}

QString withheld(int length)
{
    return QStringLiteral("<%1 chars withheld: escaped deeper than the log reads>").arg(length);
}

std::vector<EndCase> endCases()
{
    const QString lines = logLines(2000);
    const QString someLines = logLines(50);
    const QString deepMember = jsonEscaped(QStringLiteral("{\"ksid\"\n:\"S3cr3tKey\"}"), 8);
    const QString deepWithoutBlank = jsonEscaped(QStringLiteral("{\"ksid\":\"S3cr3tKey\"}"), 8);
    return {
        // A query's or cookie's value ends at a blank or a line's end.
        { "query value before a blank",
            "GET /orders?page=2&ksid=S3cr3tKey9f8e7d HTTP/1.1 200 1534 bytes in 35 ms",
            "GET /orders?page=2&ksid= HTTP/1.1 200 1534 bytes in 35 ms",
            "GET /orders?page=2&ksid= HTTP/1.1 200 1534 bytes in 35 ms" },
        { "parameter before other words", "ksid=X user=bob ip=10.0.0.7", "ksid= user=bob ip=10.0.0.7",
            "ksid= user=bob ip=10.0.0.7" },
        { "encoded quote in a parameter", "ksid=a%22b c d" + someLines, "ksid= c d" + someLines,
            "ksid= c d" + someLines },
        { "quote in a parameter", "ksid=ab\"cd" + someLines, "ksid=" + someLines, "ksid=" + someLines },
        // A value ending in an escape character ends where its reading ends it.
        { "string ending in an escaped backslash", R"({"ksid":"a\\"})" + lines, R"({"ksid":""})" + lines,
            "{}" + lines },
        { "string ending in an encoded backslash", R"({"ksid":"a%5C"})" + lines, R"({"ksid":""})" + lines,
            "{}" + lines },
        { "escaped backslash before the next member", R"({"ksid":"…\\","name":"x"})",
            R"({"ksid":"","name":"x"})", R"({"name":"x"})" },
        // JSON stays JSON: any value of the key becomes "", or the member goes.
        { "number", R"({"ksid":7,"name":"x"})", R"({"ksid":"","name":"x"})", R"({"name":"x"})" },
        // "" written two readings down is longer than true or null, one down than [1] or {}.
        { "true two readings down", R"({"r":"{\"s\":\"{\\\"ksid\\\":true}\"}"})",
            R"({"r":"{\"s\":\"{\\\"ksid\\\":\\\"\\\"}\"}"})", R"({"r":"{\"s\":\"{}\"}"})" },
        { "null two readings down", R"({"r":"{\"s\":\"{\\\"ksid\\\": null}\"}"})",
            R"({"r":"{\"s\":\"{\\\"ksid\\\": \\\"\\\"}\"}"})", R"({"r":"{\"s\":\"{}\"}"})" },
        { "array one reading down", R"({"r":"{\"ksid\":[1],\"n\":1}"})", R"({"r":"{\"ksid\":\"\",\"n\":1}"})",
            R"({"r":"{\"n\":1}"})" },
        { "object one reading down", R"({"r":"{\"n\":1,\"ksid\":{}}"})", R"({"r":"{\"n\":1,\"ksid\":\"\"}"})",
            R"({"r":"{\"n\":1}"})" },
        { "number in a string's JSON", R"({"r":"{\"ksid\":7,\"n\":1}"})",
            R"({"r":"{\"ksid\":\"\",\"n\":1}"})", R"({"r":"{\"n\":1}"})" },
        // A percent-encoding in a string that JSON holds is read by no JSON reader: the backslash it
        // writes escapes nothing.
        { "encoded backslash ending a string two readings down", heldDown(R"({"ksid":"a%5C","n":1})", 2),
            heldDown(R"({"ksid":"","n":1})", 2), heldDown(R"({"n":1})", 2) },
        { "encoded backslash in an object two readings down", heldDown(R"({"ksid":{"v":"a%5C"},"n":1})", 2),
            heldDown(R"({"ksid":"","n":1})", 2), heldDown(R"({"n":1})", 2) },
        { "escaped and encoded backslashes three readings down", heldDown(R"({"ksid":"a\\%5C","n":1})", 3),
            heldDown(R"({"ksid":"","n":1})", 3), heldDown(R"({"n":1})", 3) },
        // Crafted keys.
        { "query value opening with a quote", R"(GET /p?ksid=":S3cr3tKey&x=1)", "GET /p?ksid=&x=1",
            "GET /p?ksid=&x=1" },
        { "parameter opening with a quote", R"(ksid=",S3cr3tKey)", "ksid=", "ksid=" },
        { "cookie opening with a quote", "Cookie: ksid=\">S3cr3tKey; a=1", "Cookie: ksid=; a=1",
            "Cookie: ksid=; a=1" },
        { "header in a query's value, its blanks written as plus signs", "GET /p?r=+KSID++:+S3cr3tKey",
            "GET /p?r=+KSID++:", "GET /p?r=+KSID++:" },
        { "earlier value ending at an escaped quote",
            "{\"u\":\"ksid=1 \\\"\",\"k\\u0073id\":\n\"S3cr3tKey\"}",
            "{\"u\":\"ksid= \\\"\",\"k\\u0073id\":\n\"\"}", "{\"u\":\"ksid= \\\"\"}" },
        // A note never reaches past the line that holds the name.
        { "escaped blank before the separator, eight readings down", deepMember + someLines,
            withheld(deepMember.size()) + someLines, withheld(deepMember.size()) + someLines },
        { "member eight readings down", deepWithoutBlank + someLines,
            withheld(deepWithoutBlank.size()) + someLines, withheld(deepWithoutBlank.size()) + someLines },
    };
}

class ValueEndsTest : public testing::TestWithParam<EndCase>
{
};

TEST_P(ValueEndsTest, TheValueGoesAndNothingElse)
{
    const EndCase& c = GetParam();
    const QString blanked = maskKsid(c.text, KsidMasking::Blank);
    const QString leftOut = maskKsid(c.text, KsidMasking::LeaveOut);
    EXPECT_EQ(blanked.left(300).toStdString(), c.blanked.left(300).toStdString());
    EXPECT_TRUE(blanked == c.blanked) << "past the first 300 characters";
    EXPECT_EQ(leftOut.left(300).toStdString(), c.leftOut.left(300).toStdString());
    EXPECT_TRUE(leftOut == c.leftOut) << "past the first 300 characters";
    EXPECT_TRUE(maskKsid(blanked, KsidMasking::Blank) == blanked) << "masked again";
    EXPECT_TRUE(maskKsid(leftOut, KsidMasking::LeaveOut) == leftOut) << "masked again";
    // What was JSON stays JSON.
    const QByteArray firstLine = c.text.section(QLatin1Char('\n'), 0, 0).toUtf8();
    if (!QJsonDocument::fromJson(firstLine).isNull()) {
        EXPECT_FALSE(QJsonDocument::fromJson(blanked.section(QLatin1Char('\n'), 0, 0).toUtf8()).isNull());
        EXPECT_FALSE(QJsonDocument::fromJson(leftOut.section(QLatin1Char('\n'), 0, 0).toUtf8()).isNull());
    }
}

INSTANTIATE_TEST_SUITE_P(KsidValueEnds, ValueEndsTest, testing::ValuesIn(endCases()));

} // namespace
