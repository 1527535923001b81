#include "toolbox/ipc_define/request_msg.h"
#include "toolbox/ipc_define/response_msg.h"
#include "toolbox/ksid_blanking.h"
#include "toolbox/utility_structs/profile_info.h"

#include <testsupport/small_address_space.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using toolbox::blankKsid;
using toolbox::KsidMasking;
using toolbox::maskKsid;
using toolbox::ipc_define::RequestMsg;
using toolbox::ipc_define::ResponseMsg;
using toolbox::utility_structs::ProfileInfo;

const QString kSecret = QStringLiteral("S3cr3tKey");

ProfileInfo profileWithKey()
{
    ProfileInfo profile;
    profile.id = 3;
    profile.username = QStringLiteral("merchant");
    profile.ksid = kSecret;
    profile.mobile = QStringLiteral("13800138000");
    return profile;
}

// JSON texts that name the login key with escapes, nested, inside strings and in arrays; "%1" is the key.
const char* const kHiddenKeyTexts[] = {
    R"({"k\u0073id": "%1"})",
    R"({"user": {"\u006b\u0073\u0069\u0064": "%1", "name": "a"}})",
    R"({"list": [1, {"ksi\u0064": "%1"}]})",
    R"({"record": "{\"k\\u0073id\": \"%1\"}"})",
    R"({"record": "{\"inner\": \"{\\\"ksid\\\": \\\"%1\\\"}\"}"})",
    R"([{"k\u0073id": "%1"}, "{\"ksid\":\"%1\"}", ["{\"\\u006bsid\": \"%1\"}"]])",
    "{\n    \"\\u006Bsid\": \"%1\"\n}\n",
    R"({"k\sid": "%1", "a": 1})",
    R"({"a": [{"\k\S\i\D": "%1"}], "b": "{\"k\\sid\": \"%1\"}"})",
};

TEST(KsidBlanking, KeysNamedWithEscapesAreMaskedToo)
{
    for (const char* pattern : kHiddenKeyTexts) {
        const QString text = QString::fromUtf8(pattern).arg(kSecret);
        ASSERT_FALSE(QJsonDocument::fromJson(text.toUtf8()).isNull()) << pattern;
        for (const KsidMasking masking : { KsidMasking::Blank, KsidMasking::LeaveOut }) {
            const QString masked = maskKsid(text, masking);
            EXPECT_FALSE(masked.contains(kSecret)) << pattern << " -> " << masked.toStdString();
            EXPECT_FALSE(QJsonDocument::fromJson(masked.toUtf8()).isNull()) << masked.toStdString();
        }
    }
    // Blanking keeps the member under its decoded name; leaving out drops it.
    EXPECT_EQ(QJsonDocument::fromJson(blankKsid(QStringLiteral(R"({"k\u0073id": "x", "a": 1})")).toUtf8()),
        QJsonDocument::fromJson(R"({"ksid": "", "a": 1})"));
    EXPECT_EQ(QJsonDocument::fromJson(
                  maskKsid(QStringLiteral(R"({"k\u0073id": "x", "a": 1})"), KsidMasking::LeaveOut).toUtf8()),
        QJsonDocument::fromJson(R"({"a": 1})"));
    const QString escapedOther = QStringLiteral(R"({"k\u0073idx": "kept"})");
    EXPECT_EQ(blankKsid(escapedOther), escapedOther);
}

TEST(KsidBlanking, TextsWithoutTheKeyComeBackUnchanged)
{
    for (const char* text :
        { "", "{\n    \"a\": 1\n}\n", "not json at all", R"({"ksidx": "kept", "my_ksid": 1})" }) {
        const QString input = QString::fromUtf8(text);
        EXPECT_EQ(blankKsid(input), input) << text;
    }
}

TEST(KsidBlanking, RecordTextKeepsEverythingButTheKey)
{
    const ProfileInfo profile = profileWithKey();
    const QString logged = blankKsid(profile.toJson());
    EXPECT_FALSE(logged.contains(kSecret));
    ProfileInfo expected = profile;
    expected.ksid.clear();
    EXPECT_EQ(logged, expected.toJson()) << "same indented form, only the key emptied";
}

TEST(KsidBlanking, NestedMembersAndRecordsInsideStrings)
{
    RequestMsg request(QStringLiteral("addProfile"));
    request.addArgument(profileWithKey().toJson());
    request.addArgument(5);
    const QString logged = blankKsid(request.toString());
    EXPECT_FALSE(logged.contains(kSecret)) << logged.toStdString();

    RequestMsg back;
    ASSERT_TRUE(back.fromString(logged));
    EXPECT_EQ(back.uuid(), request.uuid());
    const ProfileInfo loggedProfile = ProfileInfo::fromJson(back.argumentAt(0).toString());
    EXPECT_EQ(loggedProfile.ksid, QString());
    EXPECT_EQ(loggedProfile.username, QStringLiteral("merchant"));
    EXPECT_EQ(back.argumentAt(1).toInt(), 5);

    ResponseMsg reply(request.uuid());
    reply.setSuccess(true);
    reply.addResult(profileWithKey().toJson());
    reply.addResult(profileWithKey().toJson());
    EXPECT_FALSE(blankKsid(reply.toString()).contains(kSecret));

    const QString deep
        = QStringLiteral(R"({"a": {"b": [{"ksid": "S3cr3tKey"}, {"ksid": 12345}]}, "ksid": null})");
    const QJsonObject blanked = QJsonDocument::fromJson(blankKsid(deep).toUtf8()).object();
    EXPECT_EQ(blanked,
        QJsonDocument::fromJson(R"({"a": {"b": [{"ksid": ""}, {"ksid": ""}]}, "ksid": ""})").object());
}

struct RawCase
{
    const char* text;
    const char* expected;
};

void PrintTo(const RawCase& c, std::ostream* os)
{
    *os << c.text;
}

class RawTextTest : public testing::TestWithParam<RawCase>
{
};

TEST_P(RawTextTest, BlanksTheValueAndKeepsTheRestAsWritten)
{
    const QString expected = QString::fromUtf8(GetParam().expected);
    EXPECT_EQ(blankKsid(QString::fromUtf8(GetParam().text)).toStdString(), expected.toStdString());
    EXPECT_EQ(blankKsid(expected).toStdString(), expected.toStdString()) << "masked again";
}

INSTANTIATE_TEST_SUITE_P(KsidBlanking, RawTextTest,
    testing::Values(RawCase { R"(cut {"ksid": "S3cr3t", "u": 1)", R"(cut {"ksid": "", "u": 1)" },
        RawCase { R"({"ksid":"a\"b\\", "u": 1)", R"({"ksid":"", "u": 1)" },
        RawCase { R"(["{\"ksid\": \"S3\\\"cr\\\\\", \"u\": 1}", )", R"(["{\"ksid\": \"\", \"u\": 1}", )" },
        RawCase { R"(["\"{\\\"ksid\\\": \\\"S3cr3t\\\"}\"" )", R"(["\"{\\\"ksid\\\": \\\"\\\"}\"" )" },
        RawCase { R"({"ksid": "never closed)", R"({"ksid": ")" },
        RawCase { R"({"ksid": 55, "x": "ksid")", R"({"ksid": "", "x": "ksid")" },
        // "" even where it is longer than the value it stands for: JSON stays JSON.
        RawCase { R"({"ksid": 5, "x": "ksid")", R"({"ksid": "", "x": "ksid")" },
        RawCase {
            R"(a "ksid" b, {"ksid" : "x"} {"ksid": "y")", R"(a "ksid" b, {"ksid" : ""} {"ksid": "")" }));

} // namespace

namespace {

// The login key where a URL's query, a cookie header or another letter case hold it: the texts the
// programs log beside their JSON (addresses of pages and frames, headers).
INSTANTIATE_TEST_SUITE_P(KsidParameters, RawTextTest,
    testing::Values(RawCase { "https://shop.example/menu?ksid=S3cr3t&lang=zh",
                        "https://shop.example/menu?ksid=&lang=zh" },
        RawCase { "http://127.0.0.1:1/x?a=1&KSID=S3cr3t#top", "http://127.0.0.1:1/x?a=1&KSID=#top" },
        RawCase { "Cookie: ksid=S3cr3t; theme=dark", "Cookie: ksid=; theme=dark" },
        RawCase { "Set-Cookie: KsId=S3cr3t; Path=/; HttpOnly", "Set-Cookie: KsId=; Path=/; HttpOnly" },
        // A query's value may hold a bracket, as a cookie's may: the one around the address goes with it.
        RawCase { "refused a frame [https://a.test/?ksid=S3cr3t]", "refused a frame [https://a.test/?ksid=" },
        RawCase { R"({"KSID": "S3cr3t", "u": 1)", R"({"KSID": "", "u": 1)" },
        RawCase { "my_ksid=kept x-ksid=kept ksidx=kept", "my_ksid=kept x-ksid=kept ksidx=kept" },
        // An assignment written with blanks around its "=" is no query: its value runs to the line's end.
        RawCase { "set ksid = S3cr3t by hand\nnext", "set ksid = \nnext" }));

// The name as logs held it or as Qt's JSON reader reads it: percent-encoded letters in either hex case,
// JSON escapes in plain text and in strings (an escape Qt does not know reads as its letter), the
// name-colon form, escaped JSON with no string around it, and a member name that holds an address.
INSTANTIATE_TEST_SUITE_P(KsidSpellings, RawTextTest,
    testing::Values(RawCase { "https://a.test/p?%6Bsid=S3cr3t&lang=zh", "https://a.test/p?%6Bsid=&lang=zh" },
        RawCase { "/p?%6b%53%49%64=S3cr3t;x", "/p?%6b%53%49%64=;x" },
        RawCase { "/p?k%73i%44%3DS3cr3t%26lang=zh", "/p?k%73i%44%3D%26lang=zh" },
        RawCase { "/next?to=https%3A%2F%2Fa.test%2F%3Fksid%3DS3cr3t%26lang%3Dzh",
            "/next?to=https%3A%2F%2Fa.test%2F%3Fksid%3D%26lang%3Dzh" },
        RawCase { R"(opened k\u0073id=S3cr3t&a=1)", R"(opened k\u0073id=&a=1)" },
        RawCase { R"(opened \u006B\u0053id=S3cr3t)", R"(opened \u006B\u0053id=)" },
        RawCase { R"({"url": "/p?k\u0073id=S3cr3t&a=1"})", R"({"url": "/p?k\u0073id=&a=1"})" },
        RawCase { R"({"k\u0073id": "S3cr3t", "note": "cut)", R"({"k\u0073id": "", "note": "cut)" },
        RawCase { "kSiD: S3cr3t\nHost: a.test", "kSiD: \nHost: a.test" },
        RawCase { "{ksid: 'S3cr3t', a: 1} {KSID: \"S3cr3t\"}", "{ksid: '', a: 1} {KSID: \"\"}" },
        RawCase { R"({"k\sid":"S3cr3t"})", R"({"k\sid":""})" },
        RawCase { R"({"url":"/p?k\sid=S3cr3t"})", R"({"url":"/p?k\sid="})" },
        RawCase { R"({"https://x/?ksid=S3cr3t": 1})", R"({"https://x/?ksid=": 1})" },
        RawCase { R"(sent {\"ksid\": \"S3cr3t\", \"a\": 1})", R"(sent {\"ksid\": \"\", \"a\": 1})" },
        RawCase { R"(C:\dir\ksid=S3cr3t)", R"(C:\dir\ksid=)" },
        RawCase { R"(%6Bsidx=kept my%6Bsid=kept k\u0073idx=kept)",
            R"(%6Bsidx=kept my%6Bsid=kept k\u0073idx=kept)" },
        // Every stretch is read as a string's inside might be, so an escaped backslash in a member's name is
        // read once more too: withholding more than a reader would find, never less.
        RawCase { R"({"k\\u0073id": "S3cr3t"})", R"({"k\\u0073id": ""})" }));

} // namespace

TEST(KsidBlanking, UpperCaseMembersAndAddressesInsideJsonAreMasked)
{
    const QString request = QStringLiteral(
        R"({"method": "launchDefaultBrowser", "parameters": ["https://shop.example/?ksid=%1&a=1"],)"
        R"( "user": {"KSID": "%1", "Ksid": "%1"}, "headers": "Cookie: KSID=%1"})")
                                .arg(kSecret);
    const QString blanked = blankKsid(request);
    EXPECT_FALSE(blanked.contains(kSecret)) << blanked.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(blanked.toUtf8()).object();
    EXPECT_EQ(object.value("parameters").toArray().at(0).toString(),
        QStringLiteral("https://shop.example/?ksid=&a=1"));
    EXPECT_EQ(
        object.value("user").toObject(), QJsonDocument::fromJson(R"({"KSID": "", "Ksid": ""})").object());
    EXPECT_EQ(object.value("headers").toString(), QStringLiteral("Cookie: KSID="));
    const QString leftOut = maskKsid(request, KsidMasking::LeaveOut);
    EXPECT_FALSE(leftOut.contains(kSecret)) << leftOut.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(leftOut.toUtf8()).object().value("user").toObject().isEmpty());
}

namespace {

struct LeftOutCase
{
    const char* text;
    const char* expected;
};

// A member left out takes one comma with it, so that what stays is the same JSON without it.
TEST(KsidBlanking, MembersAreLeftOutWithTheirComma)
{
    const LeftOutCase cases[] = {
        { R"({"a": 1, "ksid": "x"})", R"({"a": 1})" },
        { R"({"ksid": "x", "a": 1})", R"({"a": 1})" },
        { R"({"ksid":"x","KSID":{"y":[1,"}"]}})", R"({})" },
        { "{\n    \"a\": 1,\n    \"ksid\": \"x\"\n}\n", "{\n    \"a\": 1\n}\n" },
        { R"([{"k\u0073id": 5}, "{\"ksid\": \"x\", \"b\": 2}"])", R"([{}, "{\"b\": 2}"])" },
        { "https://a.test/?ksid=x&b=2", "https://a.test/?ksid=&b=2" },
    };
    for (const LeftOutCase& c : cases) {
        EXPECT_EQ(maskKsid(QString::fromUtf8(c.text), KsidMasking::LeaveOut).toStdString(),
            std::string(c.expected));
    }
}

QString repeated(const char* piece, int count)
{
    return QString::fromLatin1(piece).repeated(count);
}

// Brackets nested a thousand deep around a line break: writing such a text again indented made it
// thousands of times its size. Masked in place, it is the same text without the key's value.
QString nestedAroundALineBreak()
{
    return repeated("[", 1000) + QStringLiteral("{\"ksid\":\"%1\"}\n").arg(kSecret) + repeated("]", 1000);
}

// An order as a page sends it to be printed, in a request: about 100 KB of customer notes that each hold
// the nested text.
QString orderRequest()
{
    QJsonArray notes;
    for (int i = 0; i < 50; ++i)
        notes.append(nestedAroundALineBreak());
    const QString order = QString::fromUtf8(
        QJsonDocument(QJsonObject { { "id", "12345" }, { "notes", notes } }).toJson(QJsonDocument::Compact));
    RequestMsg request(QStringLiteral("printOrder"));
    for (const QVariant& argument :
        QVariantList { QStringLiteral("js-7"), QStringLiteral(R"({"name": "a"})"), order, 1, 3, 0 })
        request.addArgument(argument);
    return request.toString();
}

struct LargeCase
{
    const char* name;
    QString text;
};

std::vector<LargeCase> largeCases()
{
    const QString mebibyteOfBrackets = repeated("[", 1 << 20);
    return {
        { "nested around a line break", nestedAroundALineBreak() },
        { "order request", orderRequest() },
        { "a mebibyte of brackets, then the key",
            mebibyteOfBrackets + QStringLiteral(R"({"ksid":"%1"})").arg(kSecret) },
        { "a mebibyte of brackets", mebibyteOfBrackets },
        { "objects nested a hundred thousand deep",
            repeated(R"({"a":)", 100000) + QStringLiteral(R"({"ksid":"%1"})").arg(kSecret)
                + repeated("}", 100000) },
    };
}

// Masking needs memory in proportion to the text: with 64 bytes a character and 64 MiB to spare it ends.
TEST(KsidBlanking, LargeAndDeepTextsAreMaskedInLittleMemory)
{
    for (const LargeCase& c : largeCases()) {
        SCOPED_TRACE(c.name);
        const std::size_t room = 64 * static_cast<std::size_t>(c.text.size()) + (64 << 20);
        EXPECT_TRUE(testsupport::ranInSmallAddressSpace(room, [&c] {
            return maskKsid(c.text, KsidMasking::Blank).contains(kSecret)
                    || maskKsid(c.text, KsidMasking::LeaveOut).contains(kSecret)
                ? 1
                : 0;
        }));
    }
}

TEST(KsidBlanking, LargeAndDeepTextsComeBackWithoutTheValueAndNoLonger)
{
    for (const LargeCase& c : largeCases()) {
        SCOPED_TRACE(c.name);
        const QString masked = blankKsid(c.text);
        EXPECT_LE(masked.size(), c.text.size());
        EXPECT_TRUE(masked == QString(c.text).remove(kSecret)) << masked.left(200).toStdString();
    }
}

} // namespace
