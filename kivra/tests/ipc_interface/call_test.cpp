// The main program's calls end to end over the real bus: failures without an agent, the heartbeat kept
// out of the log, and the start address.
#include "agent_client_fixture.h"

#include "ipc_interface/printer_calls.h"
#include "ipc_interface/profile_calls.h"
#include "ipc_interface/session_calls.h"
#include "ipc_interface/system_calls.h"

#include <testsupport/hang_bound.h>
#include <toolbox/config.h>

#include <QDateTime>
#include <QJsonArray>

#include <chrono>
#include <future>

using namespace agentclient_test;
using namespace toolbox::utility_structs;

namespace {

using Clock = std::chrono::steady_clock;

template <class Call> std::chrono::milliseconds timed(Call call)
{
    const auto start = Clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

} // namespace

// The calls the pages reach fail; those only this program makes give their fall-backs.
TEST_F(AgentClientTest, WithoutAnAgentCallsFailAfterTheirTimeOut)
{
    RefusingPort nobody;
    ASSERT_GT(nobody.port(), 0);
    toolbox::Config::get()->setClientSendPort(nobody.port());
    LogSection log;

    // The ordinary calls wait 10 s each: they run side by side, the heartbeat meanwhile.
    auto window = std::async(std::launch::async, [] {
        WindowInfo info;
        const auto took = timed([&] { info = ipc_interface::getWindowInfo(); });
        return std::make_pair(info, took);
    });
    auto global = std::async(std::launch::async, [] { return ipc_interface::getPrinterGlobalSettings(); });
    auto hasBasis = std::async(std::launch::async, [] { return ipc_interface::hasBasisPrinter(); });
    auto basis = std::async(std::launch::async, [] { return ipc_interface::getBasisPrinter(); });
    auto mode = std::async(std::launch::async, [] { return ipc_interface::getPrinterSettingsMode(); });
    auto saved = std::async(
        std::launch::async, [] { return ipc_interface::setPrinterGlobalSettings(GlobalPrintSettings()); });
    auto resource = std::async(std::launch::async,
        [] { return ipc_interface::getBinaryResource(QStringLiteral("dist/index.html")); });
    auto count = std::async(std::launch::async, [] { return ipc_interface::addProfile(ProfileInfo()); });
    const auto heartBeatTook = timed([] { ipc_interface::heartBeat(); });

    // Each waits out its own time-out and then ends: the heartbeat's is shorter than the ordinary calls',
    // which are still waiting when it gave up. Only a hang reaches the upper limit.
    EXPECT_GE(heartBeatTook, std::chrono::milliseconds(150));
    EXPECT_EQ(window.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    const auto [info, windowTook] = window.get();
    EXPECT_GE(windowTook, std::chrono::milliseconds(9500));
    EXPECT_LT(windowTook, testsupport::kHangBound);
    EXPECT_EQ(info.width, 1008);
    EXPECT_EQ(info.height, 665);
    EXPECT_EQ(info.zoom_level, 100);
    EXPECT_FALSE(info.maximize);
    EXPECT_EQ(info.x, 0);
    EXPECT_EQ(info.y, 0);

    EXPECT_FALSE(global.get());
    EXPECT_FALSE(hasBasis.get());
    EXPECT_FALSE(basis.get());
    EXPECT_FALSE(mode.get());
    EXPECT_FALSE(saved.get());
    EXPECT_EQ(resource.get(), QByteArray());
    EXPECT_EQ(count.get(), std::nullopt);

    const QString entries = log.text();
    EXPECT_TRUE(entries.contains(QStringLiteral("\"method\": \"getWindowInfo\"")));
    EXPECT_TRUE(entries.contains(QStringLiteral("\"method\": \"getPrinterGlobalSettings\"")));
    EXPECT_FALSE(entries.contains(QStringLiteral("response: ")));
    EXPECT_FALSE(entries.contains(QStringLiteral("heartBeat")));
    EXPECT_TRUE(agent_.requests().empty());
}

TEST_F(AgentClientTest, HeartBeatIsNeverLogged)
{
    agent_.setReply(QStringLiteral("heartBeat"), true, { true });
    LogSection log;
    // A busy machine can hold a heartbeat past its 200 ms time-out before it reaches the agent: the client
    // beats again until one arrives, as the guardian does.
    const auto bound = Clock::now() + testsupport::kHangBound;
    while (agent_.requests(QStringLiteral("heartBeat")).empty() && Clock::now() < bound)
        ipc_interface::heartBeat();
    ipc_interface::getUserAgent();
    ASSERT_FALSE(agent_.requests(QStringLiteral("heartBeat")).empty());
    const QString entries = log.text();
    // The other call shows that the log did take this test's calls.
    EXPECT_TRUE(entries.contains(QStringLiteral("getUserAgent")));
    EXPECT_FALSE(entries.contains(QStringLiteral("heartBeat")));
}

TEST_F(AgentClientTest, StartAddressGetsTheCacheBusterInItsQuery)
{
    struct Case
    {
        const char* address;
        // The expected address with %1 for the seconds.
        const char* expected;
    };
    const Case cases[] = {
        { "https://h/p", "https://h/p?_dc=%1" },
        { "https://h/p?a=1", "https://h/p?a=1&_dc=%1" },
        { "kivra://dist/index.html#/main", "kivra://dist/index.html?_dc=%1#/main" },
        { "kivra://dist/index.html#/e?c=1", "kivra://dist/index.html?_dc=%1#/e?c=1" },
        { "https://h/p?a=1#/x?y=2", "https://h/p?a=1&_dc=%1#/x?y=2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        agent_.setReply(QStringLiteral("getStartURL"), true, { QString::fromUtf8(c.address) });
        const qint64 before = QDateTime::currentMSecsSinceEpoch() / 1000;
        const QString url = ipc_interface::getStartURL();
        const qint64 after = QDateTime::currentMSecsSinceEpoch() / 1000;
        const QString asBefore = QString::fromUtf8(c.expected).arg(before);
        const QString asAfter = QString::fromUtf8(c.expected).arg(after);
        EXPECT_TRUE(url == asBefore || url == asAfter) << url.toStdString();
    }
    agent_.setReply(QStringLiteral("getStartURL"), true);
    EXPECT_EQ(ipc_interface::getStartURL(), QString());
}
