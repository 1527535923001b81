// A trivial agent call through the broker, made as the client programs make it (a fresh REQ socket per
// call), beside a raw ZeroMQ REQ/REP echo on loopback: median and p99 of 10,000 calls each, and calls per
// second with 8 client threads.
#include "postway/bus_authentication.h"
#include "postway/postway.h"
#include "postway/server_to_clients.h"
#include "postway/tzmq_client_private.h"
#include "postway/tzmq_server.h"

#include <ipc/Service.h>
#include <thrift/protocol/TBinaryProtocol.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Answers every request with the same fixed success reply and ignores the request body, so the
// broker benchmarks time the path through the broker rather than any handler work.
class TrivialService : public ThriftHandler::ServiceIf
{
public:
    void requeset(std::string& result, const std::string&) override { result = "{\"success\":true}"; }
};

// The agent's side, made once for every benchmark and thread.
struct Agent
{
    // The steps run in order: bus keys first, then the context the broker uses, then the broker,
    // then a server on the broker's agent-side ports. The server's blocking serve loop runs on its
    // own thread. A throw leaves no agent, and every benchmark that reaches agent() stops there.
    Agent()
    {
        // As the agent does once it holds its lock: the broker lets in only peers holding the client key.
        if (!PostwayNameSpace::BusKeys::CreateOrKeep())
            throw std::runtime_error("no bus keys");
        PostwayNameSpace::Postway::Init(&context);
        broker = PostwayNameSpace::Postway::StartUpCS(0, 0, 0, 0);
        if (!broker)
            throw std::runtime_error("no broker");
        auto processor
            = std::make_shared<ThriftHandler::ServiceProcessor>(std::make_shared<TrivialService>());
        server = std::make_unique<PostwayNameSpace::TZmqServer>(
            processor, broker->serverSendPort(), broker->serverRecvPort());
        serving = std::thread([this] { server->serve(); });
    }
    // Teardown runs in reverse: serve must return before the join, and the broker and the Postway
    // context go before the context closes. Closing a ZeroMQ context waits for all of its sockets
    // to close.
    ~Agent()
    {
        server->stop();
        serving.join();
        broker.reset();
        PostwayNameSpace::Postway::Init(nullptr);
        context.close();
    }

    // One I/O thread and a cap of 1023 sockets. The eight-thread run opens a fresh client socket
    // per call, so the socket count counts.
    zmq::context_t context { 1, 1023 };
    std::unique_ptr<PostwayNameSpace::ServerToClients> broker;
    std::unique_ptr<PostwayNameSpace::TZmqServer> server;
    std::thread serving;
};

Agent& agent()
{
    // A function-local static is built once, thread-safely, on first use. All benchmark threads,
    // and the echo's socket, share this one agent until exit.
    static Agent instance;
    return instance;
}

// A raw REP socket answering every frame with itself. Its thread owns the socket and closes it when the
// context ends at exit.
struct Echo
{
    Echo()
    {
        zmq::socket_t rep(agent().context, zmq::socket_type::rep);
        rep.set(zmq::sockopt::linger, 0);
        // Binding to port "*" lets the system pick a free loopback port. The real endpoint is then
        // read back for the REQ side to connect to.
        rep.bind("tcp://127.0.0.1:*");
        endpoint = rep.get(zmq::sockopt::last_endpoint);
        // The socket is moved into the thread, so only that thread ever touches it.
        std::thread([socket = std::move(rep)]() mutable {
            try {
                while (true) {
                    zmq::message_t message;
                    // An empty receive result ends the loop; a terminated context ends it through
                    // the catch.
                    if (!socket.recv(message))
                        return;
                    socket.send(message, zmq::send_flags::none);
                }
            } catch (const zmq::error_t&) {
                // The context has ended.
            }
        }).detach();
    }

    std::string endpoint;
};

Echo& echo()
{
    static Echo instance;
    return instance;
}

void reportLatencies(benchmark::State& state, std::vector<double>& microseconds)
{
    if (microseconds.empty())
        return;
    std::sort(microseconds.begin(), microseconds.end());
    // Takes index floor(fraction × size), clamped to the last. With 10,000 sorted samples the
    // median is at index 5000 and p99 at 9900; with one sample both are index 0.
    const auto at = [&](double fraction) {
        return microseconds[std::min(
            microseconds.size() - 1, static_cast<std::size_t>(fraction * microseconds.size()))];
    };
    // kAvgThreads averages each thread's value over the eight threads instead of summing them.
    state.counters["median_us"] = benchmark::Counter(at(0.5), benchmark::Counter::kAvgThreads);
    state.counters["p99_us"] = benchmark::Counter(at(0.99), benchmark::Counter::kAvgThreads);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void agentCall(int port)
{
    auto transport = std::make_shared<PostwayNameSpace::TZmqClientPrivate>(port, 5566);
    auto protocol = std::make_shared<apache::thrift::protocol::TBinaryProtocol>(transport);
    transport->open();
    transport->SetTimeout(10000);
    ThriftHandler::ServiceClient client(protocol);
    std::string reply;
    client.requeset(reply, "{\"id\":\"{0}\",\"method\":\"heartBeat\",\"parameters\":[1]}");
    transport->close();
    benchmark::DoNotOptimize(reply);
}

void BM_CallThroughBroker(benchmark::State& state)
{
    const int port = agent().broker->clientSendPort();
    std::vector<double> microseconds;
    // Reserving every iteration up front keeps reallocation out of the timed loop.
    microseconds.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = Clock::now();
        agentCall(port);
        microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    reportLatencies(state, microseconds);
}

void BM_RawReqRepEcho(benchmark::State& state)
{
    // Unlike the broker case, one REQ socket serves the whole run, kept strictly to send then
    // receive.
    zmq::socket_t req(agent().context, zmq::socket_type::req);
    req.set(zmq::sockopt::linger, 0);
    req.connect(echo().endpoint);
    const std::string payload = "{\"id\":\"{0}\",\"method\":\"heartBeat\",\"parameters\":[1]}";
    std::vector<double> microseconds;
    microseconds.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = Clock::now();
        req.send(zmq::buffer(payload), zmq::send_flags::none);
        zmq::message_t reply;
        benchmark::DoNotOptimize(req.recv(reply));
        microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    reportLatencies(state, microseconds);
}

} // namespace

BENCHMARK(BM_CallThroughBroker)->Iterations(10000)->UseRealTime();
BENCHMARK(BM_RawReqRepEcho)->Iterations(10000)->UseRealTime();
// Each of the 8 threads makes 2000 calls through the one shared agent. Real time gives wall-clock
// calls per second.
BENCHMARK(BM_CallThroughBroker)->Iterations(2000)->Threads(8)->UseRealTime();
