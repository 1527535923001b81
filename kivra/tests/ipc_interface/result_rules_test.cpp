// Every wrapper against every shape of reply the agent (or a broken agent) can give: one table of
// wrappers, each named with its result rule, and one run per reply shape.
#include "agent_client_fixture.h"

#include "ipc_interface/printer_calls.h"
#include "ipc_interface/profile_calls.h"
#include "ipc_interface/session_calls.h"
#include "ipc_interface/system_calls.h"
#include "ipc_interface/tone_calls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <ostream>
#include <vector>

using namespace agentclient_test;
using namespace toolbox::utility_structs;

namespace {

// The result rule of a wrapper, as expected() applies it: Value takes result 0 of a one-result
// reply only; ExactFlag needs exactly one result and reads any other success as false; FirstFlag
// reads result 0 whatever the count; Printer does the same but gives none instead of false; List
// turns every result into a record; Count passes one number on and gives -4 for any other count.
enum class Rule { Value, ExactFlag, FirstFlag, Printer, List, Count };

// The reply shapes, each set up on the fake agent by script(): the three success replies differ in
// their count of results, Failed is a success flag of false, EmptyId a good reply with no id, and
// the last three give the wrapper nothing it can read.
enum class Shape { OneResult, TwoResults, NoResult, Failed, EmptyText, EmptyId, NotJson, NotRun };

// What a wrapper that tells its caller of a call the agent did not answer gives then.
const QString kFailed = QStringLiteral("<failed>");

// One row of the table: a call under test, what the agent is scripted to send it, and what the
// call must give back under its rule.
struct Wrapper
{
    QString method;
    Rule rule;
    // Result 0 of the replies, and result 1 of the two-result reply.
    QJsonValue first;
    QJsonValue second;
    // The wrapper's result written as text.
    std::function<QString()> call;
    // Its result for a reply of exactly [first], and for [first, second] where its rule takes that.
    QString oneResult;
    // Empty for rules that reject a two-result reply; expected() then uses answeredNo() or -4
    // instead.
    QString twoResults;
    // Its result when the agent did not answer: kFailed, or the fall-back of a wrapper only this
    // program uses.
    QString failed;
    // Its result when the agent refused the request (a reply without id); failed unless said.
    QString refused = QString();
};

// Every result is compared as text, so a bool becomes the word true or false.
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// An empty optional is a call the agent did not answer and shows as kFailed; otherwise render
// turns the value into text.
template <class T, class Render> QString shown(const std::optional<T>& answer, Render render)
{
    return answer ? render(*answer) : kFailed;
}

QString shownFlag(const std::optional<bool>& answer)
{
    return shown(answer, flag);
}

// Each record's JSON, joined by a bar; an empty list gives an empty string, which is what the List
// rule expects for a success with no result.
template <class Record> QString joined(const QList<Record>& records)
{
    QStringList texts;
    for (const Record& record : records)
        texts << record.toJson();
    return texts.join(QLatin1Char('|'));
}

// Keeps a failed call (kFailed) apart from an answered empty list (empty text).
template <class Record> QString shownList(const std::optional<QList<Record>>& answer)
{
    return shown(answer, [](const QList<Record>& records) { return joined(records); });
}

template <class Record> QString shownRecord(const std::optional<Record>& answer)
{
    return shown(answer, [](const Record& record) { return record.toJson(); });
}

// The printer questions: a printer, or the agent's "none".
QString shownPrinter(const std::optional<std::optional<PrinterInfo>>& answer)
{
    // The outer optional is the call's outcome, the inner one the agent's answer, so none and
    // failed show differently.
    return shown(answer, [](const std::optional<PrinterInfo>& printer) {
        return printer ? printer->toJson() : QStringLiteral("<none>");
    });
}

// The same text shownPrinter gives for no printer, so expectations can name it.
const QString kNone = QStringLiteral("<none>");

// Identity renderer for wrappers whose result is already a string.
QString text(const QString& value)
{
    return value;
}

// Built afresh for each shape run; records set a few fields away from their defaults, so a
// scripted value never equals the fall-back, e.g. window.toJson() against WindowInfo().toJson().
std::vector<Wrapper> wrappers()
{
    WindowInfo window;
    window.maximize = true;
    window.x = 40;
    window.width = 1200;
    window.zoom_level = 125;
    UserConfig config;
    config.isDevelopModelEnable = true;
    config.closeButtonAction = QStringLiteral("close");
    ProfileInfo profile;
    profile.id = 3;
    profile.username = QStringLiteral("anna");
    profile.restaurantNames = QStringList { QStringLiteral("Lotus") };
    ProfileInfo otherProfile;
    otherProfile.id = 4;
    otherProfile.username = QStringLiteral("ben");
    GlobalPrintSettings global;
    global.isPrintBarcodeEnabled = true;
    global.isConvertToPinyinEnabled = false;
    global.fontStyle = QStringLiteral("bold");
    PrinterInfo printer;
    printer.setID(2);
    printer.setName(QStringLiteral("Kitchen"));
    printer.setWidth(QStringLiteral("80mm"));
    PrinterInfo otherPrinter;
    otherPrinter.setID(5);
    otherPrinter.setName(QStringLiteral("Bar"));
    ToneInfo tone;
    tone.id = 2;
    tone.name = QStringLiteral("bell");
    ToneInfo otherTone;
    otherTone.id = 3;
    otherTone.name = QStringLiteral("chime");
    // yes and no are result 0 and result 1 for the flag rules: a two-result reply [true, false]
    // shows whether a wrapper reads result 0 or rejects the count.
    const QJsonValue yes(true);
    const QJsonValue no(false);
    const QString falseText = flag(false);
    const QString trueText = flag(true);
    // The proxy answer is a JSON object written as a string, which is how the agent sends it in
    // result 0.
    const QString proxy = QStringLiteral(R"({"proxy_ip": "10.0.0.1", "proxy_port": 3128})");

    // Value rows repeat result 0 as result 1, so a two-result reply carries the right value twice
    // and the rule must still reject it for its count.
    auto value
        = [](QString method, QJsonValue first, std::function<QString()> call, QString one, QString failed) {
              return Wrapper { method, Rule::Value, first, first, call, one, QString(), failed };
          };
    // A row whose call reports a missed answer gets kFailed; the rows used only by this program
    // pass their bare fall-back false instead.
    auto exact = [&](QString method, std::function<QString()> call, QString failed = kFailed) {
        return Wrapper { method, Rule::ExactFlag, yes, no, call, trueText, QString(), failed };
    };
    // twoResults is true because result 0 of [true, false] is true.
    auto first = [&](QString method, std::function<QString()> call, QString failed = kFailed) {
        return Wrapper { method, Rule::FirstFlag, yes, no, call, trueText, trueText, failed };
    };
    auto list = [](QString method, QJsonValue first, QJsonValue second, std::function<QString()> call,
                    QString one, QString two, QString failed = kFailed) {
        return Wrapper { method, Rule::List, first, second, call, one, two, failed };
    };

    // A Value row, except that a reply without id shows as none rather than failed.
    Wrapper basisPrinter = value(
        QStringLiteral("getBasisPrinter"), printer.toJson(),
        [] { return shownPrinter(ipc_interface::getBasisPrinter()); }, printer.toJson(), kFailed);
    // The agent refuses the question when no printer is present.
    basisPrinter.refused = kNone;

    // A method may appear twice, e.g. getUserConfig, once through the program-only
    // isDevelopModeEnabled and once as the page call; each run re-scripts the method before its
    // call.
    return {
        // Only this program asks these: it goes on with their fall-backs.
        value(
            QStringLiteral("getWindowInfo"), window.toJson(),
            [] { return ipc_interface::getWindowInfo().toJson(); }, window.toJson(), WindowInfo().toJson()),
        value(
            QStringLiteral("getUserConfig"), config.toJson(),
            [] { return flag(ipc_interface::isDevelopModeEnabled()); }, trueText, falseText),
        value(
            QStringLiteral("getDir"), QStringLiteral("/cache/7"),
            [] { return ipc_interface::getDir(QStringLiteral("cefCachePath")); }, QStringLiteral("/cache/7"),
            QString()),
        value(
            QStringLiteral("getUserAgent"), QStringLiteral("Mozilla/5.0 Kivra"),
            [] { return ipc_interface::getUserAgent(); }, QStringLiteral("Mozilla/5.0 Kivra"), QString()),
        // The time stamp is checked on its own; here only what the rule decides.
        value(
            QStringLiteral("getStartURL"), QStringLiteral("https://h/p"),
            [] {
                return ipc_interface::getStartURL().remove(
                    QRegularExpression(QStringLiteral("\\?_dc=\\d+$")));
            },
            QStringLiteral("https://h/p"), QString()),
        value(
            QStringLiteral("getBinaryResource"), QStringLiteral("PGh0bWw+"),
            [] {
                // Latin-1 maps each returned byte to one character, so the bytes compare with the
                // expected text; an empty array gives the empty fall-back.
                return QString::fromLatin1(
                    ipc_interface::getBinaryResource(QStringLiteral("dist/index.html")));
            },
            QStringLiteral("<html>"), QString()),
        value(
            QStringLiteral("getBestProxy"), proxy,
            [] {
                // Marker values show whether getBestProxy wrote its outputs: a found proxy
                // replaces them, a failure leaves ip?, -5 and host? as they were.
                QString ip = QStringLiteral("ip?");
                int port = -5;
                QString host = QStringLiteral("host?");
                const bool found = ipc_interface::getBestProxy(ip, port, host);
                // The two-string arg fills %1 and %2 at once, then port and host fill %3 and %4;
                // the host is empty in the expected text because the proxy object has no host
                // name.
                return QStringLiteral("%1:%2:%3:%4").arg(flag(found), ip).arg(port).arg(host);
            },
            QStringLiteral("true:10.0.0.1:3128:"), QStringLiteral("false:ip?:-5:host?")),
        exact(
            QStringLiteral("setWindowInfo"), [window] { return flag(ipc_interface::setWindowInfo(window)); },
            falseText),
        exact(
            QStringLiteral("needSetProxy"), [] { return flag(ipc_interface::needSetProxy()); }, falseText),
        exact(
            QStringLiteral("appExiting"), [] { return flag(ipc_interface::appExiting()); }, falseText),
        first(
            QStringLiteral("startUrlIsReachable"), [] { return flag(ipc_interface::startUrlIsReachable()); },
            falseText),
        list(
            QStringLiteral("getEnabledPrinterList"), printer.toJson(), otherPrinter.toJson(),
            [] { return joined(ipc_interface::getEnabledPrinterList()); }, printer.toJson(),
            printer.toJson() + QLatin1Char('|') + otherPrinter.toJson(), QString()),

        // The pages reach these: a call the agent did not answer is a failure.
        value(
            QStringLiteral("getUserConfig"), config.toJson(),
            [] { return shownRecord(ipc_interface::getUserConfig()); }, config.toJson(), kFailed),
        value(
            QStringLiteral("getProfile"), profile.toJson(),
            [] { return shownRecord(ipc_interface::getProfile()); }, profile.toJson(), kFailed),
        value(
            QStringLiteral("modifyProfile"), profile.toJson(),
            [profile] { return shownRecord(ipc_interface::modifyProfile(profile)); }, profile.toJson(),
            kFailed),
        value(
            QStringLiteral("getPrinterGlobalSettings"), global.toJson(),
            [] { return shownRecord(ipc_interface::getPrinterGlobalSettings()); }, global.toJson(), kFailed),
        basisPrinter,
        value(
            QStringLiteral("hasBasisPrinter"), yes,
            [] { return shownFlag(ipc_interface::hasBasisPrinter()); }, trueText, kFailed),
        value(
            QStringLiteral("getPrinterSettingsMode"), QStringLiteral("advance"),
            [] { return shown(ipc_interface::getPrinterSettingsMode(), text); }, QStringLiteral("advance"),
            kFailed),
        value(
            QStringLiteral("getClipboardData"), QStringLiteral("copied"),
            [] { return shown(ipc_interface::getClipboardData(), text); }, QStringLiteral("copied"), kFailed),
        value(
            QStringLiteral("getCurrentTone"), tone.toJson(),
            [] { return shownRecord(ipc_interface::getCurrentTone()); }, tone.toJson(), kFailed),
        value(
            QStringLiteral("getEnvVaule"), QStringLiteral("v1"),
            [] { return shown(ipc_interface::getEnvVaule(QStringLiteral("k")), text); }, QStringLiteral("v1"),
            kFailed),

        exact(QStringLiteral("setUserConfig"),
            [config] { return shownFlag(ipc_interface::setUserConfig(config)); }),
        exact(QStringLiteral("launchDefaultBrowser"),
            [] {
                // Shown through shownFlag, so a call the agent did not answer reads as kFailed
                // rather than false.
                return shownFlag(ipc_interface::launchDefaultBrowser(QStringLiteral("https://example.com")));
            }),
        exact(QStringLiteral("launchDeviceManager"),
            [] { return shownFlag(ipc_interface::launchDeviceManager()); }),
        exact(QStringLiteral("launchPrinterPanel"),
            [] { return shownFlag(ipc_interface::launchPrinterPanel()); }),
        exact(QStringLiteral("setClipboardData"),
            [] { return shownFlag(ipc_interface::setClipboardData(QStringLiteral("x"))); }),
        exact(QStringLiteral("setCurrentTone"), [] { return shownFlag(ipc_interface::setCurrentTone(2)); }),
        exact(QStringLiteral("startPlayTone"), [] { return shownFlag(ipc_interface::startPlayTone()); }),
        exact(QStringLiteral("stopPlayTone"), [] { return shownFlag(ipc_interface::stopPlayTone()); }),
        exact(QStringLiteral("playToneOnce"), [] { return shownFlag(ipc_interface::playToneOnce(2)); }),
        exact(QStringLiteral("setEnvVaule"),
            [] { return shownFlag(ipc_interface::setEnvVaule(QStringLiteral("k"), QStringLiteral("v"))); }),

        first(QStringLiteral("removeProfile"), [] { return shownFlag(ipc_interface::removeProfile(3)); }),
        first(QStringLiteral("setPrinterGlobalSettings"),
            [global] { return shownFlag(ipc_interface::setPrinterGlobalSettings(global)); }),
        first(QStringLiteral("setBasisPrinterSettings"),
            [] { return shownFlag(ipc_interface::setBasisPrinterSettings(PrinterSettings())); }),
        first(QStringLiteral("enablePrinter"), [] { return shownFlag(ipc_interface::enablePrinter(2)); }),
        first(QStringLiteral("disablePrinter"), [] { return shownFlag(ipc_interface::disablePrinter(2)); }),
        first(QStringLiteral("setPrinterSettings"),
            [] { return shownFlag(ipc_interface::setPrinterSettings(2, PrinterSettings())); }),
        first(QStringLiteral("printOrder"),
            [] {
                return shownFlag(ipc_interface::printOrder(
                    QStringLiteral("r1"), QStringLiteral("{}"), QStringLiteral("{}"), 0, -1));
            }),
        first(QStringLiteral("printSummary"),
            [] {
                return shownFlag(ipc_interface::printSummary(
                    QStringLiteral("r2"), QStringLiteral("{}"), QStringLiteral("{}"), -1));
            }),
        first(QStringLiteral("setPrinterSettingsMode"),
            [] { return shownFlag(ipc_interface::setPrinterSettingsMode(QStringLiteral("advance"))); }),
        first(QStringLiteral("cleanCache"), [] { return shownFlag(ipc_interface::cleanCache(3)); }),
        // Takes result 0 without counting, like a first flag.
        Wrapper { QStringLiteral("getPrinter"), Rule::Printer, printer.toJson(), otherPrinter.toJson(),
            [] { return shownPrinter(ipc_interface::getPrinter(2)); }, printer.toJson(), printer.toJson(),
            kFailed },

        list(
            QStringLiteral("getProfileList"), profile.toJson(), otherProfile.toJson(),
            [] { return shownList(ipc_interface::getProfileList()); }, profile.toJson(),
            profile.toJson() + QLatin1Char('|') + otherProfile.toJson()),
        list(
            QStringLiteral("getPrinterList"), printer.toJson(), otherPrinter.toJson(),
            [] { return shownList(ipc_interface::getPrinterList()); }, printer.toJson(),
            printer.toJson() + QLatin1Char('|') + otherPrinter.toJson()),
        list(
            QStringLiteral("getAvailableTones"), tone.toJson(), otherTone.toJson(),
            [] { return shownList(ipc_interface::getAvailableTones()); }, tone.toJson(),
            tone.toJson() + QLatin1Char('|') + otherTone.toJson()),

        Wrapper { QStringLiteral("addProfile"), Rule::Count, 12, 13,
            [profile] {
                // Count row: 12 and 13 are scripted, one result gives the code 12 as text, and
                // twoResults stays empty because expected() gives -4 for that reply.
                return shown(
                    ipc_interface::addProfile(profile), [](int code) { return QString::number(code); });
            },
            QStringLiteral("12"), QString(), kFailed },
    };
}

// What the rule makes of a reply the agent gave without the value, where it reads that as "no".
QString answeredNo(const Wrapper& wrapper)
{
    // The result when the agent answered without a usable value: flags give false, a printer
    // question none, a count -3; Value and List fall through to the row's failed text.
    switch (wrapper.rule) {
    case Rule::ExactFlag:
    case Rule::FirstFlag:
        return flag(false);
    case Rule::Printer:
        return kNone;
    case Rule::Count:
        // Differs from the -4 of a wrong result count, so the two cases can be told apart.
        return QStringLiteral("-3");
    case Rule::Value:
    case Rule::List:
        break;
    }
    return wrapper.failed;
}

// Picks the text a row must give for a shape, e.g. getPrinter with two results gives
// printer.toJson(), addProfile with two results gives -4, and setWindowInfo with no result gives
// false.
QString expected(const Wrapper& wrapper, Shape shape)
{
    // The rules that read result 0 of a two-result reply instead of rejecting it.
    const bool takesTwo
        = wrapper.rule == Rule::FirstFlag || wrapper.rule == Rule::List || wrapper.rule == Rule::Printer;
    switch (shape) {
    case Shape::OneResult:
        return wrapper.oneResult;
    case Shape::TwoResults:
        if (takesTwo)
            return wrapper.twoResults;
        return wrapper.rule == Rule::Count ? QStringLiteral("-4") : answeredNo(wrapper);
    case Shape::NoResult:
        // An answered list with no records is empty text, not a failure.
        if (wrapper.rule == Rule::List)
            return QString();
        return wrapper.rule == Rule::Count ? QStringLiteral("-4") : answeredNo(wrapper);
    case Shape::Failed:
        // A refused success flag makes a list a failure, while the other rules read it as a no.
        return wrapper.rule == Rule::List ? wrapper.failed : answeredNo(wrapper);
    case Shape::EmptyId:
        // Only rows with refused set treat a missing id differently; getBasisPrinter gives none
        // here.
        if (!wrapper.refused.isNull())
            return wrapper.refused;
        return wrapper.rule == Rule::List ? wrapper.failed : answeredNo(wrapper);
    case Shape::EmptyText:
    case Shape::NotJson:
    case Shape::NotRun:
        // No reply the rule can read: the row gives kFailed, or for the program-only rows their
        // fall-back.
        break;
    }
    return wrapper.failed;
}

// Sets what the fake agent sends for the row's method under the given shape.
void script(testsupport::FakeAgent& agent, const Wrapper& wrapper, Shape shape)
{
    switch (shape) {
    case Shape::OneResult:
        return agent.setReply(wrapper.method, true, { wrapper.first });
    case Shape::TwoResults:
        return agent.setReply(wrapper.method, true, { wrapper.first, wrapper.second });
    case Shape::NoResult:
        return agent.setReply(wrapper.method, true);
    case Shape::Failed:
        return agent.setReply(wrapper.method, false);
    case Shape::EmptyText:
        return agent.setAnswer(wrapper.method, std::string());
    case Shape::EmptyId:
        // Otherwise a reply every rule takes.
        return agent.setAnswer(
            wrapper.method, testsupport::FakeAgent::replyText(QString(), true, { wrapper.first }));
    case Shape::NotJson:
        // The prefix keeps the text from parsing as JSON; toString() is empty for the flag and
        // count rows, whose result 0 is not a string, so they send only the prefix.
        return agent.setAnswer(wrapper.method, "results: " + wrapper.first.toString().toStdString());
    case Shape::NotRun:
        return agent.setNotRun(wrapper.method);
    }
}

// Names used both when a failure prints the parameter and, stripped to letters, as the test name
// suffix.
const char* shapeName(Shape shape)
{
    switch (shape) {
    case Shape::OneResult:
        return "success, one result";
    case Shape::TwoResults:
        return "success, two results";
    case Shape::NoResult:
        return "success, no result";
    case Shape::Failed:
        return "success false";
    case Shape::EmptyText:
        return "empty text";
    case Shape::EmptyId:
        return "empty id";
    case Shape::NotJson:
        return "not JSON";
    case Shape::NotRun:
        return "not run";
    }
    return "";
}

// Found by googletest through argument lookup, so failure messages print the shape's name rather
// than its number.
void PrintTo(Shape shape, std::ostream* out)
{
    *out << shapeName(shape);
}

class ReplyShapes : public AgentClientTest, public ::testing::WithParamInterface<Shape>
{
};

} // namespace

// For one shape, runs every row: scripts its reply, clears the recorded requests, calls, and
// compares the text with expected().
TEST_P(ReplyShapes, EachWrapperAppliesItsRule)
{
    const Shape shape = GetParam();
    for (const Wrapper& wrapper : wrappers()) {
        // The method names the failing row; a method listed twice tells its rows apart only by
        // order.
        SCOPED_TRACE(wrapper.method.toStdString());
        script(agent_, wrapper, shape);
        // Cleared after scripting so that the count below sees only this row's call.
        agent_.clearRequests();
        EXPECT_EQ(wrapper.call(), expected(wrapper, shape));
        // The call really reached the agent, so the answer came from the script.
        EXPECT_EQ(agent_.requests(wrapper.method).size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(AgentClient, ReplyShapes,
    ::testing::Values(Shape::OneResult, Shape::TwoResults, Shape::NoResult, Shape::Failed, Shape::EmptyText,
        Shape::EmptyId, Shape::NotJson, Shape::NotRun),
    [](const ::testing::TestParamInfo<Shape>& info) {
        QString name = QString::fromLatin1(shapeName(info.param));
        // Test names may hold only letters, digits and underscores, so e.g. success, one result
        // becomes successoneresult.
        return name.remove(QRegularExpression(QStringLiteral("[^A-Za-z]"))).toStdString();
    });

// Besides -3 and -4, which the rule makes, the agent's own negative codes such as -1 and -2 pass
// through unchanged.
TEST_F(AgentClientTest, AddProfilePassesTheAgentsOwnCodes)
{
    for (const int code : { -1, -2 }) {
        agent_.setReply(QStringLiteral("addProfile"), true, { code });
        EXPECT_EQ(ipc_interface::addProfile(ProfileInfo()), code);
    }
}

// An empty text among the results is dropped by the profile and printer lists, first or last
// alike, but kept by the tones.
TEST_F(AgentClientTest, ListsSkipOrKeepEmptyTexts)
{
    ProfileInfo profile;
    profile.id = 1;
    PrinterInfo printer;
    printer.setID(4);
    ToneInfo tone;
    tone.id = 6;
    agent_.setReply(QStringLiteral("getProfileList"), true, { QString(), profile.toJson() });
    agent_.setReply(QStringLiteral("getPrinterList"), true, { QString(), printer.toJson() });
    agent_.setReply(QStringLiteral("getEnabledPrinterList"), true, { printer.toJson(), QString() });
    agent_.setReply(QStringLiteral("getAvailableTones"), true, { QString(), tone.toJson() });

    EXPECT_EQ(shownList(ipc_interface::getProfileList()), profile.toJson());
    EXPECT_EQ(shownList(ipc_interface::getPrinterList()), printer.toJson());
    // This wrapper returns a plain list, so joined() is used without the failed case.
    EXPECT_EQ(joined(ipc_interface::getEnabledPrinterList()), printer.toJson());
    // Tones keep the empty text, as a default tone.
    EXPECT_EQ(shownList(ipc_interface::getAvailableTones()),
        ToneInfo().toJson() + QLatin1Char('|') + tone.toJson());
}

// getBestProxy reports found only for a JSON object with a non-empty proxy_ip; any object writes
// its fields to the outputs, missing ones as empty or 0, while a text that is no object leaves
// them as they were.
TEST_F(AgentClientTest, BestProxyNeedsAnAddressAndAnObject)
{
    struct Case
    {
        const char* result;
        bool found;
        const char* ip;
        int port;
        const char* host;
    };
    const Case cases[] = {
        { R"({"proxy_ip":"10.0.0.1","proxy_port":3128})", true, "10.0.0.1", 3128, "" },
        { R"({"proxy_ip":"10.0.0.2","proxy_port":8080,"proxy_host_name":"px"})", true, "10.0.0.2", 8080,
            "px" },
        // Parsed, so the outputs take its (empty) values.
        { R"({"proxy_ip":"","proxy_port":3128})", false, "", 3128, "" },
        { R"({})", false, "", 0, "" },
        // Not an object: the outputs stay as they were.
        { "10.0.0.1:3128", false, "old-ip", 1, "old-host" },
        { "", false, "old-ip", 1, "old-host" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        agent_.setReply(QStringLiteral("getBestProxy"), true, { QString::fromUtf8(c.result) });
        // Reset to markers for each case, so the last two cases can show the outputs were not
        // touched.
        QString ip = QStringLiteral("old-ip");
        int port = 1;
        QString host = QStringLiteral("old-host");
        EXPECT_EQ(ipc_interface::getBestProxy(ip, port, host), c.found);
        EXPECT_EQ(ip, QString::fromUtf8(c.ip));
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(host, QString::fromUtf8(c.host));
    }
}

TEST_F(AgentClientTest, GetPrinterNeedsANonEmptyTextFirst)
{
    PrinterInfo printer;
    printer.setID(2);
    // An empty text, a number, and a bool ahead of a valid printer all give none, since result 0
    // must be a non-empty text.
    const QJsonArray refused[] = { { QString() }, { 5 }, { true, printer.toJson() } };
    for (const QJsonArray& results : refused) {
        SCOPED_TRACE(QJsonDocument(results).toJson().toStdString());
        agent_.setReply(QStringLiteral("getPrinter"), true, results);
        EXPECT_EQ(shownPrinter(ipc_interface::getPrinter(2)), kNone);
    }
}
