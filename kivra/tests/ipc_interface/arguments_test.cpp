// What the agent receives from each wrapper: the operation's name, spelled as the agent's table has it,
// and the arguments in order, records as JSON texts inside strings.
#include "agent_client_fixture.h"

#include "app_global/profile_id.h"

#include "ipc_interface/printer_calls.h"
#include "ipc_interface/profile_calls.h"
#include "ipc_interface/session_calls.h"
#include "ipc_interface/system_calls.h"
#include "ipc_interface/tone_calls.h"

#include <testsupport/hang_bound.h>
#include <toolbox/ipc_define/request_msg.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>
#include <functional>

using namespace agentclient_test;
using namespace toolbox::utility_structs;

namespace {

// One row of the tables below: the call to make, the method name the agent must hear, and the
// parameters it must receive, in order.
struct Sent
{
    std::function<void()> call;
    QString method;
    QJsonArray parameters;
};

// Compact JSON text of an array, so that two arrays compare exactly, types and nesting included: a
// number 5 and a text "5" give different texts.
QString text(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// getBestProxy answers through out-parameters, so it is wrapped with throw-away locals to fit the
// table's void() call.
void askBestProxy()
{
    QString ip;
    int port = 0;
    QString host;
    ipc_interface::getBestProxy(ip, port, host);
}

// Parses the raw request text as a request message and gives its answer-by time, or -1 when the
// text does not parse; either way a missing or broken time fails the positive checks below.
qint64 answerBy(const testsupport::FakeAgent::Request& request)
{
    toolbox::ipc_define::RequestMsg heard;
    return heard.fromString(QString::fromStdString(request.text)) ? heard.answerBy() : -1;
}

// Steady-clock milliseconds, used to bracket a call so that its answer-by time can be checked
// against the moment it was sent.
qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TEST_F(AgentClientTest, EachWrapperSendsItsOperationAndArguments)
{
    // Each record gets at least one field set, so that its expected JSON text differs from that of
    // a default-built record.
    WindowInfo window;
    window.x = 12;
    UserConfig config;
    config.closeButtonAction = QStringLiteral("minimize");
    ProfileInfo profile;
    profile.id = 3;
    profile.username = QStringLiteral("anna");
    profile.ksid = QStringLiteral("k-9");
    GlobalPrintSettings global;
    global.fontStyle = QStringLiteral("bold");
    PrinterSettings settings;
    settings.width = QStringLiteral("80mm");
    settings.copiesCountOfDineOrder = 2;
    const QString restaurant = QStringLiteral(R"({"name":"Lotus"})");
    const QString order = QStringLiteral(R"({"items":[1,2]})");

    // The lambdas capture the records above by reference, which stays valid because the table
    // lives in the same scope. Some rows expect a method other than the wrapper's name
    // (isDevelopModeEnabled sends getUserConfig) or a fixed argument instead of the own id
    // (getUserAgent).
    const Sent table[] = {
        { [] { ipc_interface::heartBeat(); }, QStringLiteral("heartBeat"), { kOwnId } },
        { [] { ipc_interface::appExiting(); }, QStringLiteral("appExiting"), { kOwnId } },
        { [] { ipc_interface::getWindowInfo(); }, QStringLiteral("getWindowInfo"), { kOwnId } },
        { [&] { ipc_interface::setWindowInfo(window); }, QStringLiteral("setWindowInfo"),
            { kOwnId, window.toJson() } },
        { [] { ipc_interface::getUserConfig(); }, QStringLiteral("getUserConfig"), { kOwnId } },
        { [] { ipc_interface::isDevelopModeEnabled(); }, QStringLiteral("getUserConfig"), { kOwnId } },
        { [&] { ipc_interface::setUserConfig(config); }, QStringLiteral("setUserConfig"),
            { kOwnId, config.toJson() } },
        { [] { ipc_interface::getEnvVaule(QStringLiteral("region")); }, QStringLiteral("getEnvVaule"),
            { QStringLiteral("region") } },
        { [] { ipc_interface::setEnvVaule(QStringLiteral("region"), QStringLiteral("eu")); },
            QStringLiteral("setEnvVaule"), { QStringLiteral("region"), QStringLiteral("eu") } },
        { [] { ipc_interface::getDir(QStringLiteral("resourceDir")); }, QStringLiteral("getDir"),
            { kOwnId, QStringLiteral("resourceDir") } },
        { [] { ipc_interface::getUserAgent(); }, QStringLiteral("getUserAgent"),
            { QStringLiteral("Kivra/4.2.3") } },
        { [] { ipc_interface::getStartURL(); }, QStringLiteral("getStartURL"), {} },
        { [] { ipc_interface::startUrlIsReachable(); }, QStringLiteral("startUrlIsReachable"), {} },
        { [] { ipc_interface::needSetProxy(); }, QStringLiteral("needSetProxy"), {} },
        { askBestProxy, QStringLiteral("getBestProxy"), {} },

        { [] { ipc_interface::getProfile(); }, QStringLiteral("getProfile"), { kOwnId } },
        { [&] { ipc_interface::modifyProfile(profile); }, QStringLiteral("modifyProfile"),
            { profile.toJson() } },
        { [] { ipc_interface::getProfileList(); }, QStringLiteral("getProfileList"), {} },
        { [&] { ipc_interface::addProfile(profile); }, QStringLiteral("addProfile"), { profile.toJson() } },
        // The given id, which need not be this program's own.
        { [] { ipc_interface::removeProfile(3); }, QStringLiteral("removeProfile"), { 3 } },
        { [] { ipc_interface::cleanCache(4); }, QStringLiteral("cleanCache"), { 4 } },

        { [] { ipc_interface::getPrinterGlobalSettings(); }, QStringLiteral("getPrinterGlobalSettings"), {} },
        { [&] { ipc_interface::setPrinterGlobalSettings(global); },
            QStringLiteral("setPrinterGlobalSettings"), { kOwnId, global.toJson() } },
        { [] { ipc_interface::getBasisPrinter(); }, QStringLiteral("getBasisPrinter"), { kOwnId } },
        { [&] { ipc_interface::setBasisPrinterSettings(settings); },
            QStringLiteral("setBasisPrinterSettings"), { kOwnId, settings.toJson() } },
        { [] { ipc_interface::hasBasisPrinter(); }, QStringLiteral("hasBasisPrinter"), {} },
        { [] { ipc_interface::getPrinter(5); }, QStringLiteral("getPrinter"), { kOwnId, 5 } },
        { [] { ipc_interface::getPrinterList(); }, QStringLiteral("getPrinterList"), { kOwnId } },
        { [] { ipc_interface::getEnabledPrinterList(); }, QStringLiteral("getEnabledPrinterList"),
            { kOwnId } },
        { [] { ipc_interface::enablePrinter(5); }, QStringLiteral("enablePrinter"), { kOwnId, 5 } },
        { [] { ipc_interface::disablePrinter(5); }, QStringLiteral("disablePrinter"), { kOwnId, 5 } },
        { [&] { ipc_interface::setPrinterSettings(5, settings); }, QStringLiteral("setPrinterSettings"),
            { kOwnId, 5, settings.toJson() } },
        { [] { ipc_interface::getPrinterSettingsMode(); }, QStringLiteral("getPrinterSettingsMode"),
            { kOwnId } },
        { [] { ipc_interface::setPrinterSettingsMode(QStringLiteral("advance")); },
            QStringLiteral("setPrinterSettingsMode"), { kOwnId, QStringLiteral("advance") } },
        // Six arguments, the own id fifth.
        { [&] { ipc_interface::printOrder(QStringLiteral("js-1"), restaurant, order, 2, 5); },
            QStringLiteral("printOrder"), { QStringLiteral("js-1"), restaurant, order, 2, kOwnId, 5 } },
        // Five arguments, the own id fourth.
        { [&] { ipc_interface::printSummary(QStringLiteral("js-2"), restaurant, order, -1); },
            QStringLiteral("printSummary"), { QStringLiteral("js-2"), restaurant, order, kOwnId, -1 } },

        { [] { ipc_interface::getBinaryResource(QStringLiteral("dist/app.js")); },
            QStringLiteral("getBinaryResource"), { QStringLiteral("dist/app.js") } },
        { [] { ipc_interface::getClipboardData(); }, QStringLiteral("getClipboardData"), {} },
        { [] { ipc_interface::setClipboardData(QStringLiteral("text")); }, QStringLiteral("setClipboardData"),
            { QStringLiteral("text") } },
        { [] { ipc_interface::launchDefaultBrowser(QStringLiteral("https://example.com")); },
            QStringLiteral("launchDefaultBrowser"), { QStringLiteral("https://example.com") } },
        { [] { ipc_interface::launchDeviceManager(); }, QStringLiteral("launchDeviceManager"), {} },
        { [] { ipc_interface::launchPrinterPanel(); }, QStringLiteral("launchPrinterPanel"), {} },

        { [] { ipc_interface::getAvailableTones(); }, QStringLiteral("getAvailableTones"), {} },
        { [] { ipc_interface::getCurrentTone(); }, QStringLiteral("getCurrentTone"), {} },
        { [] { ipc_interface::setCurrentTone(2); }, QStringLiteral("setCurrentTone"), { 2 } },
        { [] { ipc_interface::startPlayTone(); }, QStringLiteral("startPlayTone"), { kOwnId } },
        { [] { ipc_interface::stopPlayTone(); }, QStringLiteral("stopPlayTone"), { kOwnId } },
        { [] { ipc_interface::playToneOnce(3); }, QStringLiteral("playToneOnce"), { 3 } },
    };

    // Each row stands alone: the recorded requests are cleared first, so only that row's call can
    // show up.
    for (const Sent& sent : table) {
        SCOPED_TRACE(sent.method.toStdString());
        agent_.clearRequests();
        // A busy machine can hold a heartbeat past its 200 ms time-out before it reaches the agent: it beats
        // again, as the guardian does. Every other call reaches the agent at once.
        const auto bound = std::chrono::steady_clock::now() + testsupport::kHangBound;
        int calls = 0;
        // The call repeats only while the agent has heard nothing and the hang bound has not
        // passed; a call that arrives at once runs exactly once.
        do {
            sent.call();
            ++calls;
        } while (agent_.requests().empty() && std::chrono::steady_clock::now() < bound);
        const auto requests = agent_.requests();
        ASSERT_FALSE(requests.empty());
        // Exactly one request is required only when one call sufficed; after repeats, several
        // earlier heartbeats may have arrived late and all be recorded.
        if (calls == 1) {
            EXPECT_EQ(requests.size(), 1u);
        }
        // Only the first request is compared; repeated calls send the same method and arguments,
        // so any of them would do.
        EXPECT_EQ(requests[0].method, sent.method);
        // Compared as texts, so that a record sent as a nested object, or a number sent as a text, shows.
        EXPECT_EQ(text(requests[0].parameters), text(sent.parameters));
        // A request that failed to parse gives -1 here, so this check fails for it as well as for
        // a missing time.
        EXPECT_GT(answerBy(requests[0]), 0) << "every call says by when it gives up";
    }
}

// Calls given no time-out of their own give up after the bus's 30 s all the same: the agent hears when, and
// runs nothing its caller stopped waiting for.
TEST_F(AgentClientTest, ARequestSaysWhenItsCallerGivesUp)
{
    // Here only the method and the answer-by time are checked, so the expected parameters stay
    // empty even for calls that send some.
    const Sent table[] = {
        { [] { ipc_interface::getProfileList(); }, QStringLiteral("getProfileList"), {} },
        { [] { ipc_interface::getDir(QStringLiteral("resourceDir")); }, QStringLiteral("getDir"), {} },
        { [] { ipc_interface::needSetProxy(); }, QStringLiteral("needSetProxy"), {} },
        { askBestProxy, QStringLiteral("getBestProxy"), {} },
    };
    // The bus's default time-out, which these calls use for lack of their own.
    constexpr qint64 givesUpAfterMs = 30000;
    for (const Sent& sent : table) {
        SCOPED_TRACE(sent.method.toStdString());
        agent_.clearRequests();
        // The answer-by time must fall between the start and the end of the call, each plus 30000
        // ms: a call sent between 1000 and 1005 ms must say between 31000 and 31005.
        const qint64 before = monotonicMs();
        sent.call();
        const qint64 after = monotonicMs();
        const auto requests = agent_.requests();
        // Each call is made once and reaches the fake agent on the same machine, so exactly one
        // request is expected.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_GE(answerBy(requests[0]), before + givesUpAfterMs);
        EXPECT_LE(answerBy(requests[0]), after + givesUpAfterMs);
    }
}

TEST_F(AgentClientTest, TheOwnIdIsReadForEveryCall)
{
    // Changing the id between two calls shows that each call reads the current id rather than one
    // kept from an earlier call; the id is set back so the later call carries kOwnId.
    app_global::setProfileID(11);
    ipc_interface::getProfile();
    app_global::setProfileID(kOwnId);
    ipc_interface::getProfile();
    // Only getProfile requests are taken, in the order the agent received them, so the first
    // carries 11 and the second kOwnId.
    const auto requests = agent_.requests(QStringLiteral("getProfile"));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].parameters, QJsonArray { 11 });
    EXPECT_EQ(requests[1].parameters, QJsonArray { kOwnId });
}
