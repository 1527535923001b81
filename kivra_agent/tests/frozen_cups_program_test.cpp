// The built agent while CUPS hangs: a CUPS daemon of the test's own, stopped where it stands (SIGSTOP) once
// the agent's printer monitor has registered the test's queue. Every connection to it is taken by the
// system and never answered, as when a real cupsd hangs. The agent runs in a private network, a main
// program's lock held by the test, and is called over the real bus as the main program calls it.
#include "support/agent_program.h"
#include "support/agent_world.h"
#include "support/bus_call.h"

#include "monitor/printer_monitor.h"

#include <testsupport/loopback_printer.h>
#include <testsupport/private_cups_server.h>
#include <testsupport/private_network.h>
#include <testsupport/raw_print_queue.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/request_msg.h>
#include <toolbox/ipc_define/response_msg.h>
#include <toolbox/process.h>
#include <toolbox/utility_structs/printer_info.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QVariantList>

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace agent_test;

namespace {

using testsupport::kHangBoundMs;

// No call waits on CUPS: each is answered as soon as the agent gets to it. Libcups's own waits are 30 s
// and 60 s; a call held behind a printer question waits until CUPS wakes.
constexpr int kAnswerBoundMs = 8000;
// Once the last main program said it leaves, the agent ends: its printer monitor gives up a CUPS question
// within 3 s. Libcups's own waits, and the 10 s the agent gives its workers before it ends regardless,
// are longer.
constexpr int kEndBoundMs = 8000;
// Printer questions sent at once, ahead of the other calls.
constexpr int kQuestionsInFlight = 6;

struct Answer
{
    std::optional<toolbox::ipc_define::ResponseMsg> response; // none when the call timed out
    qint64 elapsedMs = 0;
};

// One call over the bus, given up after kAnswerBoundMs.
Answer call(const QString& method, const QVariantList& arguments = {})
{
    toolbox::ipc_define::RequestMsg request(method);
    for (const QVariant& argument : arguments)
        request.addArgument(argument);
    QElapsedTimer timer;
    timer.start();
    const std::optional<std::string> reply = callAgent(
        toolbox::Config::get()->clientSendPort(), request.toString().toStdString(), kAnswerBoundMs);
    Answer answer;
    answer.elapsedMs = timer.elapsed();
    if (reply && !reply->empty()) {
        toolbox::ipc_define::ResponseMsg response;
        response.fromString(QString::fromStdString(*reply));
        answer.response = response;
    }
    return answer;
}

std::string timing(const QString& method, const Answer& answer)
{
    return method.toStdString() + (answer.response ? " answered after " : " unanswered after ")
        + std::to_string(answer.elapsedMs) + " ms";
}

// The agent of a main program's profile, with the test's queue registered and then CUPS stopped; run in
// a private network's child.
class FrozenCupsAgent
{
public:
    // CUPS wakes first: the queue's removal asks it.
    ~FrozenCupsAgent()
    {
        if (cups)
            cups->wake();
    }

    std::string start()
    {
        const std::string network = testsupport::bringUpIsolatedNetwork();
        REQUIRE(network.empty(), network);
        cups = std::make_unique<testsupport::PrivateCupsServer>();
        REQUIRE(cups->isRunning(), cups->error().toStdString());
        // The queue tool and the agent ask the test's own CUPS.
        setenv("CUPS_SERVER", cups->socketPath().constData(), 1);
        cupsSetServer(nullptr);
        printer = std::make_unique<testsupport::LoopbackPrinter>();
        queue = std::make_unique<testsupport::RawPrintQueue>(QString::fromLatin1(printer->deviceUri()));
        REQUIRE(queue->isReady(), queue->error().toStdString());
        world = std::make_unique<AgentWorld>();
        REQUIRE(world->folder.failure().isEmpty(), world->folder.failure().toStdString());
        REQUIRE(toolbox::process::createKivraAppMutex(), "could not hold the main program's lock");

        REQUIRE(agent.start(world->folder.agent(), world->folder.path()), "could not start the agent");
        REQUIRE(waitUntilAgentAnswers(), "the agent does not answer");
        const toolbox::ipc_define::ResponseMsg added = callRunningAgent(
            QStringLiteral("addProfile"), { QStringLiteral(R"({"username": "shop", "ksid": "k-1"})") });
        profile = added.resultAt(0).toInt();
        REQUIRE(added.success() && profile >= 1, "addProfile failed");
        REQUIRE(waitForPrinterId(profile, queue->name()) >= 0, "the agent never registered the queue");
        REQUIRE(cups->freeze(), "could not stop CUPS");
        return std::string();
    }

    // Made once the private network is up.
    std::unique_ptr<testsupport::PrivateCupsServer> cups;
    std::unique_ptr<testsupport::LoopbackPrinter> printer;
    std::unique_ptr<testsupport::RawPrintQueue> queue;
    std::unique_ptr<AgentWorld> world;
    ChildProcess agent;
    int profile = -1;
};

} // namespace

// Printer questions in flight while CUPS hangs hold no other call: settings, profiles, modes and tones
// answer at once, and so do the printer questions, from the queues the agent last saw. The calls are
// served one at a time, so a question that waited on CUPS for even its own bound would hold the calls
// behind it for that long times the questions ahead of them.
TEST(FrozenCupsProgram, CallsAnswerWhileCupsHangsAndPrinterQuestionsAnswerFromTheLastKnownQueues)
{
    expectPassedInPrivateNetwork(testsupport::runInPrivateNetwork([]() -> std::string {
        FrozenCupsAgent frozen;
        const std::string started = frozen.start();
        REQUIRE(started.empty(), started);
        const int profile = frozen.profile;

        std::vector<std::future<Answer>> questions;
        for (int i = 0; i < kQuestionsInFlight; ++i) {
            questions.push_back(std::async(std::launch::async, [i, profile] {
                return i % 2 == 0 ? call(QStringLiteral("hasBasisPrinter"))
                                  : call(QStringLiteral("getBasisPrinter"), { profile });
            }));
        }
        // The questions go first; the calls after them must not wait behind them.
        QThread::msleep(300);
        const struct
        {
            const char* method;
            QVariantList arguments;
        } others[] = {
            { "getPrinterGlobalSettings", {} },
            { "getProfileList", {} },
            { "getPrinterSettingsMode", { profile } },
            { "getCurrentTone", {} },
            { "getPrinterList", { profile } },
        };
        for (const auto& other : others) {
            const QString method = QString::fromLatin1(other.method);
            const Answer answer = call(method, other.arguments);
            REQUIRE(answer.response && answer.response->success(), timing(method, answer));
        }

        for (int i = 0; i < kQuestionsInFlight; ++i) {
            const QString method
                = i % 2 == 0 ? QStringLiteral("hasBasisPrinter") : QStringLiteral("getBasisPrinter");
            const Answer answer = questions[static_cast<size_t>(i)].get();
            REQUIRE(answer.response && answer.response->resultsCount() == 1, timing(method, answer));
            const QVariant result = answer.response->resultAt(0);
            if (i % 2 == 0)
                REQUIRE(result.toBool(), "hasBasisPrinter did not answer true for the registered queue");
            else
                REQUIRE(toolbox::utility_structs::PrinterInfo::fromJson(result.toString()).name()
                        == frozen.queue->name(),
                    "getBasisPrinter did not answer the registered queue");
        }
        return std::string();
    }));
}

// The main program leaves as it does when the merchant quits, while CUPS hangs and a printer question is in
// flight: its closing calls are answered at once and the agent ends within its bound.
TEST(FrozenCupsProgram, TheAgentEndsWithinItsBoundWhenTheLastMainProgramLeaves)
{
    expectPassedInPrivateNetwork(testsupport::runInPrivateNetwork([]() -> std::string {
        FrozenCupsAgent frozen;
        const std::string started = frozen.start();
        REQUIRE(started.empty(), started);
        const int profile = frozen.profile;

        // By then the printer monitor's next pass is asking CUPS.
        QThread::msleep(kivra_agent::PrinterMonitor::kIntervalMs + 1000);
        std::future<Answer> question
            = std::async(std::launch::async, [] { return call(QStringLiteral("hasBasisPrinter")); });
        QThread::msleep(300);
        toolbox::process::releaseKivraAppMutex();
        const struct
        {
            const char* method;
            QVariantList arguments;
        } closing[] = {
            { "stopPlayTone", { profile } },
            { "getWindowInfo", { profile } },
            { "appExiting", { profile } },
        };
        for (const auto& step : closing) {
            const QString method = QString::fromLatin1(step.method);
            const Answer answer = call(method, step.arguments);
            REQUIRE(answer.response, timing(method, answer));
        }
        QElapsedTimer sinceExiting;
        sinceExiting.start();
        const std::optional<int> status = frozen.agent.waitForExit(kEndBoundMs);
        REQUIRE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0,
            "the agent " + exitText(status) + " " + std::to_string(sinceExiting.elapsed())
                + " ms after the main program left");
        question.wait();
        return std::string();
    }));
}
