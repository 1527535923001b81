#include "toolbox/ipc_define/request_msg.h"
#include "toolbox/ipc_define/response_msg.h"
#include "toolbox/ksid_blanking.h"
#include "toolbox/utility_structs/profile_info.h"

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

TEST_P(RawTextTest, BlanksStringValuesAtEveryEscapeLevel)
{
    EXPECT_EQ(blankKsid(QString::fromUtf8(GetParam().text)).toStdString(), std::string(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(KsidBlanking, RawTextTest,
    testing::Values(RawCase { R"(cut {"ksid": "S3cr3t", "u": 1)", R"(cut {"ksid": "", "u": 1)" },
        RawCase { R"({"ksid":"a\"b\\", "u": 1)", R"({"ksid":"", "u": 1)" },
        RawCase { R"(["{\"ksid\": \"S3\\\"cr\\\\\", \"u\": 1}", )", R"(["{\"ksid\": \"\", \"u\": 1}", )" },
        RawCase { R"(["\"{\\\"ksid\\\": \\\"S3cr3t\\\"}\"" )", R"(["\"{\\\"ksid\\\": \\\"\\\"}\"" )" },
        RawCase { R"({"ksid": "never closed)", R"({"ksid": ")" },
        RawCase { R"({"ksid": 5, "x": "ksid")", R"({"ksid": 5, "x": "ksid")" },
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
        RawCase {
            "refused a frame [https://a.test/?ksid=S3cr3t]", "refused a frame [https://a.test/?ksid=]" },
        RawCase { R"({"KSID": "S3cr3t", "u": 1)", R"({"KSID": "", "u": 1)" },
        RawCase { "my_ksid=kept x-ksid=kept ksidx=kept", "my_ksid=kept x-ksid=kept ksidx=kept" }));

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
