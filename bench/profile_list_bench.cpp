// "getProfileList" through a running kivra_agent whose stored profiles fill their total
// (toolbox::maxProfilesBytes): three profiles with every text at its bound and a fourth of four texts at
// theirs, each text its own. One call as the programs make it (a fresh REQ socket and Thrift call) and the
// reading of its records, as the main program reads them; the characters of the reply beside it. The bus
// gives a call 30 s, however loaded the machine: the list must come well within that.
#include "support/agent_program.h"
#include "support/bus_call.h"

#include <postway/postway.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/request_msg.h>
#include <toolbox/ipc_define/response_msg.h>
#include <toolbox/process.h>
#include <toolbox/stored_text_limits.h>
#include <toolbox/utility_structs/profile_info.h>

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <zmq.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

using toolbox::utility_structs::ProfileInfo;

constexpr long kBusBoundMs = 30000;

void initBus()
{
    static zmq::context_t context(1, 1023);
    static const bool initialised = (PostwayNameSpace::Postway::Init(&context), true);
    (void)initialised;
}

// Letters and digits drawn from the seed: no text repeats another or itself, as a login key would not.
QString randomText(qint64 size, quint32 seed)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QRandomGenerator random(seed);
    QString text(static_cast<int>(size), Qt::Uninitialized);
    for (QChar& c : text)
        c = QLatin1Char(alphabet[random.bounded(static_cast<quint32>(sizeof alphabet - 1))]);
    return text;
}

ProfileInfo profileAt(int n, bool withNames)
{
    const auto field = [n](int which) { return randomText(toolbox::maxFieldTextBytes, n * 16 + which); };
    ProfileInfo profile;
    profile.username = field(0);
    profile.ksid = field(1);
    profile.imageUrl = field(2);
    profile.mobile = field(3);
    // Names of 1000 characters, each with the 12 bytes of its place in the list, the last one 11.
    quint32 seed = n * 100000 + 1000;
    for (qint64 bytes = toolbox::maxRestaurantNamesBytes; withNames && bytes > 0; bytes -= 1012)
        profile.restaurantNames << randomText(std::min<qint64>(bytes - 11, 1000), ++seed);
    return profile;
}

toolbox::ipc_define::ResponseMsg call(const QString& method, const QVariantList& arguments)
{
    toolbox::ipc_define::RequestMsg request(method);
    for (const QVariant& argument : arguments)
        request.addArgument(argument);
    toolbox::ipc_define::ResponseMsg response;
    const std::optional<std::string> reply = agent_test::callAgent(
        toolbox::Config::get()->clientSendPort(), request.toString().toStdString(), kBusBoundMs);
    if (reply)
        response.fromString(QString::fromStdString(*reply));
    return response;
}

// The built agent in a program folder of its own, its stored profiles filled to their total; a held
// launcher lock keeps its watchdog from ending it.
struct FilledAgent
{
    FilledAgent()
    {
        initBus();
        if (!folder.failure().isEmpty())
            throw std::runtime_error(folder.failure().toStdString());
        toolbox::process::createLauncherMutex();
        if (!agent.start(folder.agent(), folder.path()) || !agent_test::waitUntilAgentAnswers(60000))
            throw std::runtime_error("the agent does not answer");
        qint64 stored = 0;
        for (int n = 0; n < 4; ++n) {
            const ProfileInfo profile = profileAt(n, n < 3);
            if (call(QStringLiteral("addProfile"), { profile.toJson() }).resultAt(0).toInt() <= 0)
                throw std::runtime_error("a profile within the total was refused");
            stored += toolbox::profileTextsBytes(profile);
        }
        ProfileInfo more;
        more.username = QStringLiteral("u");
        more.ksid = QStringLiteral("k");
        if (stored != toolbox::maxProfilesBytes
            || call(QStringLiteral("addProfile"), { more.toJson() }).errMsg().isEmpty())
            throw std::runtime_error("the profiles do not fill their total");
    }

    agent_test::ProgramFolder folder { QStringLiteral("http://127.0.0.1:1/api") };
    agent_test::ChildProcess agent;
};

FilledAgent* filledAgent()
{
    static std::unique_ptr<FilledAgent> instance;
    static std::once_flag made;
    std::call_once(made, [] {
        try {
            instance = std::make_unique<FilledAgent>();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "agent: %s\n", error.what());
        }
    });
    return instance.get();
}

void BM_ProfileListAtTheTotal(benchmark::State& state)
{
    if (!filledAgent()) {
        state.SkipWithError("no filled agent");
        return;
    }
    double slowestMs = 0;
    qint64 characters = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const toolbox::ipc_define::ResponseMsg reply = call(QStringLiteral("getProfileList"), {});
        QList<ProfileInfo> profiles;
        characters = 0;
        for (int i = 0; i < reply.resultsCount(); ++i) {
            const QString text = reply.resultAt(i).toString();
            characters += text.size();
            profiles << ProfileInfo::fromJson(text);
        }
        slowestMs = std::max(slowestMs,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (profiles.size() != 4) {
            state.SkipWithError("the list did not come whole");
            return;
        }
    }
    state.counters["reply_chars"] = static_cast<double>(characters);
    state.counters["slowest_ms"] = slowestMs;
}

} // namespace

BENCHMARK(BM_ProfileListAtTheTotal)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
