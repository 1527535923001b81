// "heartBeat" as the main programs call it (a fresh REQ socket and Thrift call per request, the client's own
// context), through a running kivra_agent with the bus's keys, beside the raw shape of the same road: a fresh
// REQ -> ROUTER/DEALER proxy -> REP with the Thrift processor echoing, each side with its own context, once
// plain and once with CURVE as the design has it. Median and p99 of single calls, calls/s with 8 client
// threads, and the agent's resident memory while idle.
#include "support/agent_program.h"

#include <ipc/Service.h>
#include <postway/postway.h>
#include <postway/tzmq_client_private.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/request_msg.h>
#include <toolbox/process.h>

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <zmq.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::protocol::TProtocol;
using apache::thrift::transport::TMemoryBuffer;
using Clock = std::chrono::steady_clock;

const std::string kHeartBeat
    = R"({"id":"{00000000-0000-0000-0000-000000000001}","method":"heartBeat","parameters":[1]})";

qint64 residentKiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The client programs' side: a context of their own, handed to the bus.
zmq::context_t& clientContext()
{
    static zmq::context_t context(1, 1023);
    static const bool initialised = (PostwayNameSpace::Postway::Init(&context), true);
    (void)initialised;
    return context;
}

// One call as the main programs make it; false when it failed.
bool agentCall(int port, const std::string& request)
{
    try {
        auto transport = std::make_shared<PostwayNameSpace::TZmqClientPrivate>(port, 0);
        auto protocol = std::make_shared<TBinaryProtocol>(transport);
        transport->SetTimeout(10000);
        transport->open();
        ThriftHandler::ServiceClient client(protocol);
        std::string reply;
        client.requeset(reply, request);
        transport->close();
        return !reply.empty();
    } catch (const std::exception&) {
        return false;
    }
}

// The built agent, started once in a program folder of its own; a held launcher lock keeps its watchdog
// from ending it. The settings server address leads nowhere, so the update check ends at once.
struct RunningAgent
{
    RunningAgent()
    {
        clientContext();
        if (!folder.failure().isEmpty())
            throw std::runtime_error(folder.failure().toStdString());
        toolbox::process::createLauncherMutex();
        if (!agent.start(folder.agent(), folder.path()))
            throw std::runtime_error("could not start the agent");
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && !agentCall(toolbox::Config::get()->clientSendPort(), kHeartBeat))
            QThread::msleep(100);
        if (deadline.hasExpired())
            throw std::runtime_error("the agent does not answer (is the machine connected?)");
        port = toolbox::Config::get()->clientSendPort();
        // Idle: what it holds once started and settled, before the measured calls.
        QThread::msleep(2000);
        idleResidentKiB = residentKiB(agent.pid());
    }

    agent_test::ProgramFolder folder { QStringLiteral("http://127.0.0.1:1/api") };
    agent_test::ChildProcess agent;
    int port = 0;
    qint64 idleResidentKiB = -1;
};

RunningAgent* runningAgent()
{
    static std::unique_ptr<RunningAgent> instance;
    static std::once_flag made;
    static std::string failure;
    std::call_once(made, [] {
        try {
            instance = std::make_unique<RunningAgent>();
        } catch (const std::exception& error) {
            failure = error.what();
            std::fprintf(stderr, "agent: %s\n", failure.c_str());
        }
    });
    return instance.get();
}

// The raw shape: broker and server each on a context of their own, as separate processes would be.
class EchoService : public ThriftHandler::ServiceIf
{
public:
    void requeset(std::string& result, const std::string& request) override { result = request; }
};

// One CURVE key pair, binary.
struct CurvePair
{
    CurvePair()
    {
        char publicText[41] = {};
        char secretText[41] = {};
        if (zmq_curve_keypair(publicText, secretText) != 0)
            throw std::runtime_error("ZeroMQ has no CURVE");
        publicKey.resize(32);
        secretKey.resize(32);
        zmq_z85_decode(reinterpret_cast<uint8_t*>(publicKey.data()), publicText);
        zmq_z85_decode(reinterpret_cast<uint8_t*>(secretKey.data()), secretText);
    }
    std::string publicKey;
    std::string secretKey;
};

// A bare authentication handler: admits the one client key, as the design asks of the broker.
void admitOneKey(zmq::context_t& context, const std::string& clientKey)
{
    zmq::socket_t handler(context, zmq::socket_type::rep);
    handler.set(zmq::sockopt::linger, 0);
    handler.bind("inproc://zeromq.zap.01");
    std::thread([handler = std::move(handler), clientKey]() mutable {
        try {
            while (true) {
                std::vector<zmq::message_t> request;
                do {
                    zmq::message_t frame;
                    if (!handler.recv(frame))
                        break;
                    request.push_back(std::move(frame));
                } while (request.back().more());
                const bool admitted = request.size() == 7 && request[6].to_string() == clientKey;
                const std::string reply[] = { "1.0", request.size() > 1 ? request[1].to_string() : "",
                    admitted ? "200" : "400", "", "", "" };
                for (std::size_t i = 0; i < 6; ++i)
                    handler.send(
                        zmq::buffer(reply[i]), i < 5 ? zmq::send_flags::sndmore : zmq::send_flags::none);
            }
        } catch (const zmq::error_t&) {
            // The benchmark process ends.
        }
    }).detach();
}

// With `curve`, the road of the design without our code: the proxy's front socket is a CURVE server that
// lets in one client key through a bare authentication handler, and every client REQ is a CURVE client
// with that key (keys in memory, no files). Without, the plain shape (the peer benchmark's shape d).
struct RawShape
{
    explicit RawShape(bool curve)
        : curve(curve)
    {
        zmq::socket_t front(brokerContext, zmq::socket_type::router);
        zmq::socket_t back(brokerContext, zmq::socket_type::dealer);
        front.set(zmq::sockopt::linger, 0);
        back.set(zmq::sockopt::linger, 0);
        if (curve) {
            admitOneKey(brokerContext, client.publicKey);
            front.set(zmq::sockopt::zap_domain, "bench");
            front.set(zmq::sockopt::curve_server, true);
            front.set(zmq::sockopt::curve_secretkey, server.secretKey);
        }
        front.bind("tcp://127.0.0.1:*");
        back.bind("tcp://127.0.0.1:*");
        frontEndpoint = front.get(zmq::sockopt::last_endpoint);
        const std::string backEndpoint = back.get(zmq::sockopt::last_endpoint);
        std::thread([front = std::move(front), back = std::move(back)]() mutable {
            try {
                zmq::proxy(front, back);
            } catch (const zmq::error_t&) {
                // The benchmark process ends.
            }
        }).detach();
        std::thread([this, backEndpoint] { serve(backEndpoint); }).detach();
    }

    void serve(const std::string& endpoint)
    {
        zmq::socket_t rep(serverContext, zmq::socket_type::rep);
        rep.set(zmq::sockopt::linger, 0);
        rep.connect(endpoint);
        ThriftHandler::ServiceProcessor processor(std::make_shared<EchoService>());
        try {
            while (true) {
                zmq::message_t request;
                if (!rep.recv(request))
                    continue;
                auto in = std::make_shared<TMemoryBuffer>(
                    static_cast<uint8_t*>(request.data()), static_cast<uint32_t>(request.size()));
                auto out = std::make_shared<TMemoryBuffer>();
                std::shared_ptr<TProtocol> inProtocol = std::make_shared<TBinaryProtocol>(in);
                std::shared_ptr<TProtocol> outProtocol = std::make_shared<TBinaryProtocol>(out);
                processor.process(inProtocol, outProtocol, nullptr);
                uint8_t* buffer = nullptr;
                uint32_t length = 0;
                out->getBuffer(&buffer, &length);
                rep.send(zmq::const_buffer(buffer, length), zmq::send_flags::none);
            }
        } catch (const zmq::error_t&) {
            // The benchmark process ends.
        }
    }

    // A fresh REQ per call, the Thrift call encoded and decoded over memory buffers.
    bool call(zmq::context_t& context) const
    {
        auto out = std::make_shared<TMemoryBuffer>();
        auto in = std::make_shared<TMemoryBuffer>();
        ThriftHandler::ServiceClient client(
            std::make_shared<TBinaryProtocol>(in), std::make_shared<TBinaryProtocol>(out));
        client.send_requeset(kHeartBeat);
        uint8_t* buffer = nullptr;
        uint32_t length = 0;
        out->getBuffer(&buffer, &length);
        zmq::socket_t req(context, zmq::socket_type::req);
        req.set(zmq::sockopt::linger, 0);
        req.set(zmq::sockopt::rcvtimeo, 10000);
        if (curve) {
            req.set(zmq::sockopt::curve_serverkey, server.publicKey);
            req.set(zmq::sockopt::curve_publickey, this->client.publicKey);
            req.set(zmq::sockopt::curve_secretkey, this->client.secretKey);
        }
        req.connect(frontEndpoint);
        req.send(zmq::const_buffer(buffer, length), zmq::send_flags::none);
        zmq::message_t reply;
        if (!req.recv(reply))
            return false;
        in->resetBuffer(static_cast<uint8_t*>(reply.data()), static_cast<uint32_t>(reply.size()));
        std::string result;
        client.recv_requeset(result);
        return !result.empty();
    }

    bool curve;
    CurvePair server;
    CurvePair client;
    zmq::context_t brokerContext { 1, 1023 };
    zmq::context_t serverContext { 1, 1023 };
    std::string frontEndpoint;
};

RawShape& rawShape(bool curve)
{
    static RawShape plain(false);
    static RawShape withCurve(true);
    return curve ? withCurve : plain;
}

void reportLatencies(benchmark::State& state, std::vector<double>& microseconds)
{
    if (microseconds.empty())
        return;
    std::sort(microseconds.begin(), microseconds.end());
    const auto at = [&](double fraction) {
        return microseconds[std::min(
            microseconds.size() - 1, static_cast<std::size_t>(fraction * microseconds.size()))];
    };
    state.counters["median_us"] = benchmark::Counter(at(0.5), benchmark::Counter::kAvgThreads);
    state.counters["p99_us"] = benchmark::Counter(at(0.99), benchmark::Counter::kAvgThreads);
}

template <class Call> void measure(benchmark::State& state, Call call)
{
    std::vector<double> microseconds;
    microseconds.reserve(static_cast<std::size_t>(state.max_iterations));
    std::size_t failures = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!call())
            ++failures;
        microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    if (failures > 0)
        state.SkipWithError("calls failed");
    reportLatencies(state, microseconds);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_AgentHeartBeat(benchmark::State& state)
{
    RunningAgent* agent = runningAgent();
    if (!agent) {
        state.SkipWithError("no running agent");
        return;
    }
    measure(state, [agent] { return agentCall(agent->port, kHeartBeat); });
    if (state.thread_index() == 0)
        state.counters["agent_idle_VmRSS_MiB"] = static_cast<double>(agent->idleResidentKiB) / 1024.0;
}

void BM_RawShape(benchmark::State& state)
{
    RawShape& raw = rawShape(false);
    zmq::context_t& context = clientContext();
    measure(state, [&raw, &context] { return raw.call(context); });
}

void BM_RawShapeCurve(benchmark::State& state)
{
    RawShape& raw = rawShape(true);
    zmq::context_t& context = clientContext();
    measure(state, [&raw, &context] { return raw.call(context); });
}

} // namespace

BENCHMARK(BM_AgentHeartBeat)->Iterations(10000)->UseRealTime();
BENCHMARK(BM_RawShape)->Iterations(10000)->UseRealTime();
BENCHMARK(BM_RawShapeCurve)->Iterations(10000)->UseRealTime();
BENCHMARK(BM_AgentHeartBeat)->Iterations(2000)->Threads(8)->UseRealTime();
BENCHMARK(BM_RawShape)->Iterations(2000)->Threads(8)->UseRealTime();
BENCHMARK(BM_RawShapeCurve)->Iterations(2000)->Threads(8)->UseRealTime();
