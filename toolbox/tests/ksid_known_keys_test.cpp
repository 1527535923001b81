// The login key's masking by value, beside its rules on the name: a key the programs remembered, or a value
// found under the name, is taken out wherever it stands in a logged text, as written, JSON-escaped or
// percent-encoded, under a name spelled past the rules or under none.
#include "toolbox/ipc_define/request_msg.h"
#include "toolbox/ksid_blanking.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

using toolbox::KsidMasking;
using toolbox::maskKsid;

// A profile's stored key as the programs remember it; no test of the masking by name uses it.
const QString kStoredKey = QStringLiteral("Pr0fil3Key/7+q\"z");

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

std::vector<KnownCase> knownCases()
{
    toolbox::rememberKsid(kStoredKey);
    const QString escaped = QString(kStoredKey).replace(QLatin1String("\""), QLatin1String("\\\""));
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(kStoredKey));
    const QString request = inRequest("token: " + kStoredKey);
    return {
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

} // namespace
