// The blocking agent call itself over the real bus, against a fake agent: the port table read per call,
// calls from several threads, and the reply handed over as it came.
#include "agentcall/ipc_client.h"
#include "agentcall/result_rules.h"

#include <postway/postway.h>
#include <testsupport/fake_agent.h>
#include <toolbox/config.h>

#include <gtest/gtest.h>

#include <QStringList>

#include <zmq.hpp>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

namespace rules = agentcall::rules;

// The process's bus context, made once.
void ensureBusContext()
{
    static zmq::context_t context { 1, 1023 };
    static const bool initialised = (PostwayNameSpace::Postway::Init(&context), true);
    (void)initialised;
}

// A fake agent on the real bus whose client-send port the port table names.
class AgentCallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureBusContext();
        ASSERT_TRUE(agent_.start());
        toolbox::Config::get()->setClientSendPort(agent_.clientSendPort());
    }

    testsupport::FakeAgent agent_;
};

QString textOf(const QString& method, std::initializer_list<QVariant> arguments = {})
{
    return rules::text(rules::call(method, arguments)).value_or(QString());
}

} // namespace

TEST_F(AgentCallTest, TheNextCallFollowsThePortTable)
{
    testsupport::FakeAgent second;
    ASSERT_TRUE(second.start());
    agent_.setReply(QStringLiteral("getPrinterSettingsMode"), true, { QStringLiteral("basis") });
    second.setReply(QStringLiteral("getPrinterSettingsMode"), true, { QStringLiteral("advance") });

    EXPECT_EQ(textOf(QStringLiteral("getPrinterSettingsMode")), QStringLiteral("basis"));
    toolbox::Config::get()->setClientSendPort(second.clientSendPort());
    EXPECT_EQ(textOf(QStringLiteral("getPrinterSettingsMode")), QStringLiteral("advance"));
    EXPECT_EQ(agent_.requests().size(), 1u);
    EXPECT_EQ(second.requests().size(), 1u);
}

TEST_F(AgentCallTest, ConcurrentCallsEachGetTheirOwnReply)
{
    // Each reply names what its request asked for.
    agent_.setResponder(QStringLiteral("getEnvVaule"), [](const testsupport::FakeAgent::Request& request) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return testsupport::FakeAgent::replyText(
            QStringLiteral("r"), true, { request.parameters.at(0).toString() + QStringLiteral("-value") });
    });
    constexpr int kThreads = 8;
    constexpr int kCallsEach = 10;
    std::vector<std::future<QStringList>> callers;
    for (int thread = 0; thread < kThreads; ++thread) {
        callers.push_back(std::async(std::launch::async, [thread] {
            QStringList mismatches;
            for (int call = 0; call < kCallsEach; ++call) {
                const QString key = QStringLiteral("t%1-c%2").arg(thread).arg(call);
                const QString value = textOf(QStringLiteral("getEnvVaule"), { key });
                if (value != key + QStringLiteral("-value"))
                    mismatches << key + QStringLiteral(" got ") + value;
            }
            return mismatches;
        }));
    }
    for (auto& caller : callers)
        EXPECT_EQ(caller.get(), QStringList());
    EXPECT_EQ(agent_.requests().size(), std::size_t(kThreads * kCallsEach));
}

TEST_F(AgentCallTest, CallAgentGivesTheReplyAsItCame)
{
    agent_.setReply(QStringLiteral("getUserAgent"), true, { QStringLiteral("Ünï"), 4, false });
    const auto response = agentcall::callAgent(
        toolbox::ipc_define::RequestMsg(QStringLiteral("getUserAgent")), agentcall::kDefaultTimeout);
    EXPECT_TRUE(response.success());
    ASSERT_EQ(response.resultsCount(), 3);
    EXPECT_EQ(response.resultAt(0).toString(), QStringLiteral("Ünï"));
    EXPECT_EQ(response.resultAt(1).toInt(), 4);
    EXPECT_EQ(response.resultAt(2).toBool(), false);
}

// The agent hears when the caller gives up: the call's time-out from when it was made, the bus's 30 s for a
// call given none.
TEST_F(AgentCallTest, TheRequestSaysWhenTheCallerGivesUp)
{
    agent_.setReply(QStringLiteral("printOrder"), true, { true });
    const auto monotonicMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    for (const auto& [timeoutMs, givesUpAfterMs] :
        { std::pair { 7000, 7000 }, { agentcall::kNoTimeout, 30000 } }) {
        SCOPED_TRACE(timeoutMs);
        agent_.clearRequests();
        const qint64 before = monotonicMs();
        agentcall::callAgent(toolbox::ipc_define::RequestMsg(QStringLiteral("printOrder")), timeoutMs);
        const qint64 after = monotonicMs();

        const auto requests = agent_.requests(QStringLiteral("printOrder"));
        ASSERT_EQ(requests.size(), 1u);
        toolbox::ipc_define::RequestMsg heard;
        ASSERT_TRUE(heard.fromString(QString::fromStdString(requests[0].text)));
        EXPECT_GE(heard.answerBy(), before + givesUpAfterMs);
        EXPECT_LE(heard.answerBy(), after + givesUpAfterMs);
    }
}

// The agent's word that it ran nothing, as the caller had given up, is no answer to a caller still waiting:
// no rule reads a value, nor an action's "no", out of it.
TEST_F(AgentCallTest, ARequestTheAgentDidNotRunIsNoAnswer)
{
    agent_.setNotRun(QStringLiteral("setEnvVaule"));
    const rules::Answer answer = rules::call(QStringLiteral("setEnvVaule"), { "k", "v" });
    EXPECT_EQ(answer.how, agentcall::Reply::None);
    EXPECT_EQ(rules::exactFlag(answer), std::nullopt);
    EXPECT_EQ(rules::firstFlag(answer), std::nullopt);
    EXPECT_EQ(rules::value(answer), std::nullopt);
    EXPECT_EQ(rules::count(answer), std::nullopt);
    EXPECT_EQ(agent_.requests(QStringLiteral("setEnvVaule")).size(), 1u);
}
