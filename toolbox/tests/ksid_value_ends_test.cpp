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

// A login page's address in a JSON string: quotes percent-encoded in one query value, then the key in an
// address percent-encoded in another's.
QString encodedNext(const char* ampersand)
{
    return QStringLiteral(
        R"({"u":"/login?q=%22red%20shoes%22%1next=%2Forders%3Fksid%3DS3cr3tKey9","page":2})")
        .arg(QLatin1String(ampersand));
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
        // A query's value in a quoted string ends at the string's closing quote, the one written as the
        // string's opening quote is, and no value found there is taken out elsewhere with the quote.
        { "logfmt message", R"(level=info msg="GET /p?ksid=S3cr3tKey9" status=200)",
            R"(level=info msg="GET /p?ksid=" status=200)", R"(level=info msg="GET /p?ksid=" status=200)" },
        { "address in apostrophes", "url='/p?ksid=S3cr3tKey9', next", "url='/p?ksid=', next",
            "url='/p?ksid=', next" },
        { "value echoed in JSON", R"(msg="/p?ksid=S3cr3tKey9" {"echo":"S3cr3tKey9","n":1})",
            R"(msg="/p?ksid=" {"echo":"","n":1})", R"(msg="/p?ksid=" {"echo":"","n":1})" },
        { "encoded quotes before the key in a JSON string", encodedNext("&") + lines,
            R"({"u":"/login?q=%22red%20shoes%22&next=%2Forders%3Fksid%3D","page":2})" + lines,
            R"({"u":"/login?q=%22red%20shoes%22&next=%2Forders%3Fksid%3D","page":2})" + lines },
        { "encoded quotes before the key, \\u0026 for &", encodedNext("\\u0026"),
            R"({"u":"/login?q=%22red%20shoes%22\u0026next=%2Forders%3Fksid%3D","page":2})",
            R"({"u":"/login?q=%22red%20shoes%22\u0026next=%2Forders%3Fksid%3D","page":2})" },
        { "encoded quotes before the key one reading down", heldDown(encodedNext("&"), 1),
            heldDown(R"({"u":"/login?q=%22red%20shoes%22&next=%2Forders%3Fksid%3D","page":2})", 1),
            heldDown(R"({"u":"/login?q=%22red%20shoes%22&next=%2Forders%3Fksid%3D","page":2})", 1) },
        { "member of JSON cut short in a query in a JSON string", R"({"u":"/cb?s=%7B%22ksid%22%3A7","x":1})",
            R"({"u":"/cb?s=%7B%22ksid%22%3A%22%22","x":1})",
            R"({"u":"/cb?s=%7B%22ksid%22%3A%22%22","x":1})" },
        { "member whose quotes are \\u0022 in a JSON string", R"({"r":"\u0022ksid\u0022:1","x":1})",
            R"({"r":"\u0022ksid\u0022:\u0022\u0022","x":1})",
            R"({"r":"\u0022ksid\u0022:\u0022\u0022","x":1})" },
        // A value in quotes after ":" or "=" outside a JSON member (YAML, INI and SQL lines, key=value
        // prints) is the text inside its quotes: masked there, the quotes and what follows kept, and taken
        // out elsewhere as that text. So is a query's value that ends an address in quotes, whatever
        // follows the address.
        { "YAML line, the value in double quotes", "ksid: \"S3cr3tKey9f8e7d\"\ntoken=S3cr3tKey9f8e7d",
            "ksid: \"\"\ntoken=", "ksid: \"\"\ntoken=" },
        { "SQL update, the value taken out of a comment too",
            "UPDATE profile SET ksid='S3cr3tKey9f8e7d' WHERE id=3; -- token S3cr3tKey9f8e7d",
            "UPDATE profile SET ksid='' WHERE id=3; -- token ",
            "UPDATE profile SET ksid='' WHERE id=3; -- token " },
        { "address in quotes ending a sentence, the value echoed in JSON",
            "open url \"/p?ksid=S3cr3tKey9f8e7d\".\n{\"token\":\"S3cr3tKey9f8e7d\",\"retry\":1}",
            "open url \"/p?ksid=\".\n{\"token\":\"\",\"retry\":1}",
            "open url \"/p?ksid=\".\n{\"token\":\"\",\"retry\":1}" },
        { "SQL update of two columns", "UPDATE profile SET ksid='Zq12345678', name='bob' WHERE id=3;",
            "UPDATE profile SET ksid='', name='bob' WHERE id=3;",
            "UPDATE profile SET ksid='', name='bob' WHERE id=3;" },
        { "SQL condition", "SELECT id FROM profile WHERE ksid = 'Zq12345678' AND shop = 7",
            "SELECT id FROM profile WHERE ksid = '' AND shop = 7",
            "SELECT id FROM profile WHERE ksid = '' AND shop = 7" },
        { "key=value print in double quotes", R"(ksid="Zq12345678", name="bob")", R"(ksid="", name="bob")",
            R"(ksid="", name="bob")" },
        { "address in apostrophes ending a sentence",
            "redirect to 'https://shop.example/orders?ksid=Zq1234567'. Then retry",
            "redirect to 'https://shop.example/orders?ksid='. Then retry",
            "redirect to 'https://shop.example/orders?ksid='. Then retry" },
        { "address in quotes before a bar", R"(msg="GET /p?ksid=Zq1234567"|next)",
            R"(msg="GET /p?ksid="|next)", R"(msg="GET /p?ksid="|next)" },
        { "YAML line, the value in apostrophes", "  ksid: 'Zq12345678' # set at log-in\nlast Zq12345678",
            "  ksid: '' # set at log-in\nlast ", "  ksid: '' # set at log-in\nlast " },
        { "cookie in quotes", "Cookie: ksid=\"Zq12345678\"; a=1", "Cookie: ksid=\"\"; a=1",
            "Cookie: ksid=\"\"; a=1" },
        { "value in quotes whose opening quote could close an earlier string", R"(a "b" ksid=",Zq12345678")",
            R"(a "b" ksid="")", R"(a "b" ksid="")" },
        { "value in encoded quotes taken out elsewhere", "ksid=%22Zq12345678%22 x Zq12345678", "ksid= x ",
            "ksid= x " },
        // A header's line as a query's value ends where that value ends.
        { "header's line as a query's value in a JSON string", R"({"u":"/p?q=ksid:abc&y=1","b":1})",
            R"({"u":"/p?q=ksid:&y=1","b":1})", R"({"u":"/p?q=ksid:&y=1","b":1})" },
        { "header's line as a query's value, its colon encoded", "/p?q=ksid%3Aabc&y=1", "/p?q=ksid%3A&y=1",
            "/p?q=ksid%3A&y=1" },
        // A value in quotes inside a JSON string is read as at the top of a text, its quotes the string's
        // escaped quotes or apostrophes, and taken out elsewhere as that text.
        { "logfmt in a string, the value after another in quotes", R"({"a":"x=\"1\" ksid=\"Zq12345678\""})",
            R"({"a":"x=\"1\" ksid=\"\""})", R"({"a":"x=\"1\" ksid=\"\""})" },
        { "logfmt line in a string", R"({"l":"level=warn msg=\"login ok\" ksid=\"Zq12345678\" user=bob"})",
            R"({"l":"level=warn msg=\"login ok\" ksid=\"\" user=bob"})",
            R"({"l":"level=warn msg=\"login ok\" ksid=\"\" user=bob"})" },
        { "a string cut after an escaped quote", R"({"a":"\" ksid=\"Zq12345678\""})",
            R"({"a":"\" ksid=\"\""})", R"({"a":"\" ksid=\"\""})" },
        { "value in apostrophes ending its string", R"({"p":"ksid='Zq12345678'","q":"Zq12345678"})",
            R"({"p":"ksid=''","q":""})", R"({"p":"ksid=''","q":""})" },
        { "value in escaped quotes ending a sentence in a string",
            "{\"m\":\"set ksid=\\\"Zq12345678\\\".\",\"id\":3}\nq=Zq12345678",
            "{\"m\":\"set ksid=\\\"\\\".\",\"id\":3}\nq=", "{\"m\":\"set ksid=\\\"\\\".\",\"id\":3}\nq=" },
        { "header's line in apostrophes in a string", R"({"a":"ksid: 'Zq12345678'","b":"Zq12345678"})",
            R"({"a":"ksid: ''","b":""})", R"({"a":"ksid: ''","b":""})" },
        { "cookie in escaped quotes in a string",
            "{\"h\":\"Cookie: lang=zh; ksid=\\\"Zq22022222\\\"\"}\nq=Zq22022222",
            "{\"h\":\"Cookie: lang=zh; ksid=\\\"\\\"\"}\nq=",
            "{\"h\":\"Cookie: lang=zh; ksid=\\\"\\\"\"}\nq=" },
        { "prose in a string, the value in escaped quotes",
            R"({"msg":"note ksid: \"Zq12345678\" ok","id":3})", R"({"msg":"note ksid: \"\" ok","id":3})",
            R"({"msg":"note ksid: \"\" ok","id":3})" },
        { "cookie header in a string before an address in the next",
            R"({"h":"Cookie: lang=zh; ksid=Zq1234","u":"/p?ksid=Zq12345678&t=1"})",
            R"({"h":"Cookie: lang=zh; ksid=","u":"/p?ksid=&t=1"})",
            R"({"h":"Cookie: lang=zh; ksid=","u":"/p?ksid=&t=1"})" },
        // A quote that closes a JSON string before the next item opens no value, and a value in quotes
        // holds its escaped quotes.
        { "address in an array before a string", R"j({"args":["/p?ksid=Zq12345678"," (retry)"]})j",
            R"j({"args":["/p?ksid="," (retry)"]})j", R"j({"args":["/p?ksid="," (retry)"]})j" },
        { "address in an array before a number and a string", R"(["/p?ksid=K", 3, " ok"])",
            R"(["/p?ksid=", 3, " ok"])", R"(["/p?ksid=", 3, " ok"])" },
        { "escaped apostrophes in values in two members", R"({"m":"ksid='a\\'b' ok","n":"ksid='c\\'d' ok"})",
            R"({"m":"ksid='' ok","n":"ksid='' ok"})", R"({"m":"ksid='' ok","n":"ksid='' ok"})" },
        { "escaped apostrophes in values on three lines",
            "{\"m\":\"ksid='a\\\\'b' ok\"}\n{\"m\":\"ksid='c\\\\'d' ok\"}\n{\"m\":\"ksid='e\\\\'f' ok\"}",
            "{\"m\":\"ksid='' ok\"}\n{\"m\":\"ksid='' ok\"}\n{\"m\":\"ksid='' ok\"}",
            "{\"m\":\"ksid='' ok\"}\n{\"m\":\"ksid='' ok\"}\n{\"m\":\"ksid='' ok\"}" },
        // A quoted value in a query's value a percent-encoding gave ends with that value.
        { "address in apostrophes in a query's value", "see '/p?n='ksid%3DZq12345678'%2Cx&b=2' now",
            "see '/p?n='ksid%3D'%2Cx&b=2' now", "see '/p?n='ksid%3D'%2Cx&b=2' now" },
        // A header's line ends where the string or the query's value that holds it ends.
        { "header's line after an escaped line break", R"({"a":"cfg:\nksid: S3cr3tKey9 # c","b":1})",
            R"({"a":"cfg:\nksid: ","b":1})", R"({"a":"cfg:\nksid: ","b":1})" },
        { "header's line after an escaped line break, its quote unclosed",
            R"({"m":"cfg:\nksid: \"Zq12345678 tail","id":3})", R"({"m":"cfg:\nksid: ","id":3})",
            R"({"m":"cfg:\nksid: ","id":3})" },
        { "header's line after an encoded line break in a query's value",
            "next=profile%3A%0A%20%20ksid%3A%20Zq12345678&q=1", "next=profile%3A%0A%20%20ksid%3A%20&q=1",
            "next=profile%3A%0A%20%20ksid%3A%20&q=1" },
        { "assignment in a query's value", "/p?next=a%20ksid%20%3D%20S3cr3tKey9&y=1",
            "/p?next=a%20ksid%20%3D%20&y=1", "/p?next=a%20ksid%20%3D%20&y=1" },
        // A value that cannot be a key stays wherever else it stands.
        { "missing value", "GET /p?ksid=undefined 200\nTypeError: profile is undefined",
            "GET /p?ksid= 200\nTypeError: profile is undefined",
            "GET /p?ksid= 200\nTypeError: profile is undefined" },
        { "object printed as text", R"({"ksid":"[object Object]","msg":"got [object Object]"})",
            R"({"ksid":"","msg":"got [object Object]"})", R"({"msg":"got [object Object]"})" },
        { "number", R"({"ksid":12345678,"orderNo":12345678})", R"({"ksid":"","orderNo":12345678})",
            R"({"orderNo":12345678})" },
        // "" is written as the member's name's quote is: JSON stays JSON at every reading.
        { "escaped name, number", R"({"k\u0073id":7})", R"({"k\u0073id":""})", "{}" },
        { "percent-encoded JSON in a query", "/cb?state=%7B%22ksid%22%3A7%7D",
            "/cb?state=%7B%22ksid%22%3A%22%22%7D", "/cb?state=%7B%7D" },
        { "percent-encoded JSON in a query, blanks as plus signs",
            "/cb?state=%7B%22ksid%22%3A+7%2C+%22a%22%3A+1%7D",
            "/cb?state=%7B%22ksid%22%3A+%22%22%2C+%22a%22%3A+1%7D", "/cb?state=%7B%22a%22%3A+1%7D" },
        // Members side by side are left out with one comma.
        { "two key members first", R"({"ksid":"a","KSID":"b","x":1})", R"({"ksid":"","KSID":"","x":1})",
            R"({"x":1})" },
        { "two key members last", R"({"x":1,"ksid":"a","KSID":"b"})", R"({"x":1,"ksid":"","KSID":""})",
            R"({"x":1})" },
        { "only member, indented", "{\n    \"ksid\": \"a\"\n}\n", "{\n    \"ksid\": \"\"\n}\n", "{\n}\n" },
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
