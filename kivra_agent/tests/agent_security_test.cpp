// The running agent's bus against peers of other local accounts: without the user's client key nothing gets
// in or out, a planted port table is refused, and an oversized frame costs the agent nothing.
#include "support/agent_program.h"
#include "support/agent_world.h"
#include "support/bus_call.h"

#include <hostos/runtime_folder.h>
#include <postway/bus_authentication.h>
#include <postway/sender.h>
#include <postway/subscriber.h>
#include <testsupport/hang_bound.h>
#include <testsupport/private_network.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/request_msg.h>
#include <toolbox/process.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

using namespace agent_test;
using testsupport::expectPassedInPrivateNetwork;
using testsupport::runInPrivateNetwork;

namespace {

constexpr int kQuietMs = 1500; // how long a refused peer is watched for anything arriving

// None sets no CURVE keys. Wrong sets a fresh client key pair plus the agent's real public key.
// Right sets the user's keys.
enum class Credential { None, Wrong, Right };

// Reads a key file from the user's private runtime folder. An unreadable file gives an empty
// array, which shows up in allKeys()'s size.
QByteArray keyFile(const char* name)
{
    QFile file(QDir(hostos::privateRuntimeFolder()).filePath(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A raw socket as another account's program would make it: no keys, a client key of its own (knowing the
// agent's public key), or the user's keys.
zmq::socket_t peerSocket(zmq::context_t& context, zmq::socket_type type, Credential credential)
{
    zmq::socket_t socket(context, type);
    // Linger 0 drops unsent messages on close, so a refused peer never holds up the end of the
    // check.
    socket.set(zmq::sockopt::linger, 0);
    if (credential == Credential::Wrong) {
        // A Z85 CURVE key is 40 characters plus the terminator.
        char publicText[41] = {};
        char secretText[41] = {};
        zmq_curve_keypair(publicText, secretText);
        // Knowing the agent's public key lets this peer attempt the CURVE handshake, so a refusal
        // here tests the client-key check itself.
        socket.set(zmq::sockopt::curve_serverkey, keyFile("bus_agent_public_key").toStdString());
        socket.set(zmq::sockopt::curve_publickey, publicText);
        socket.set(zmq::sockopt::curve_secretkey, secretText);
    } else if (credential == Credential::Right) {
        PostwayNameSpace::PresentBusKeys(socket);
    }
    return socket;
}

std::string endpoint(int port)
{
    // Loopback only; every port is inside the private network namespace.
    return "tcp://127.0.0.1:" + std::to_string(port);
}

bool receivesWithin(zmq::socket_t& socket, int milliseconds)
{
    // Polls without reading. True when a message is waiting before the time runs out.
    zmq::pollitem_t item { socket.handle(), 0, ZMQ_POLLIN, 0 };
    return zmq::poll(&item, 1, std::chrono::milliseconds(milliseconds)) > 0;
}

QByteArray allKeys()
{
    // The three key files joined together, so a change to any one of them changes the result.
    return keyFile("bus_agent_keys") + keyFile("bus_agent_public_key") + keyFile("bus_client_keys");
}

// Starts the agent with a held launcher lock (so its watchdog stays quiet) and waits until it answers.
std::string startAgent(AgentWorld& world, ChildProcess& agent)
{
    REQUIRE(world.folder.failure().isEmpty(), world.folder.failure().toStdString());
    REQUIRE(toolbox::process::createLauncherMutex(), "could not hold the launcher lock");
    REQUIRE(agent.start(world.folder.agent(), world.folder.path()), "could not start the agent");
    REQUIRE(waitUntilAgentAnswers(), "the agent does not answer");
    return std::string();
}

// Checks REQ, REP, SUB and PUSH peers with the given credential. Returns the first failure's text,
// or an empty string when all pass.
std::string checkPeersWithout(Credential credential, AgentWorld& world)
{
    toolbox::Config* ports = toolbox::Config::get();
    const std::string call = toolbox::ipc_define::RequestMsg(QStringLiteral("noSuchOperation")).toStdString();

    // A REQ gets no answer.
    zmq::socket_t req = peerSocket(world.context, zmq::socket_type::req, credential);
    req.connect(endpoint(ports->clientSendPort()));
    // dontwait: a blocking send could wait forever on a peer whose handshake is refused.
    req.send(zmq::buffer(call), zmq::send_flags::dontwait);
    REQUIRE(!receivesWithin(req, kQuietMs), "a REQ without the keys got an answer");

    // A REP takes no request: every call still reaches the agent.
    zmq::socket_t rep = peerSocket(world.context, zmq::socket_type::rep, credential);
    rep.connect(endpoint(ports->serverRecvPort()));
    // Gives the REP's connection time to be accepted or refused before the calls below.
    QThread::msleep(300);
    // Every one of the six calls must be answered. A REP that the bus had taken as a peer could be
    // handed some of them.
    for (int i = 0; i < 6; ++i)
        REQUIRE(callAgent(ports->clientSendPort(), call).has_value(), "a call went unanswered");
    // 100 ms is enough here: the calls are finished, so any request it took would already be
    // waiting.
    REQUIRE(!receivesWithin(rep, 100), "a REP without the keys took a request");

    // A SUB receives nothing and a PUSH delivers nothing; a subscriber with the keys sees the one notice.
    std::atomic<int> received { 0 };
    // A keyed subscriber proves that notices do flow, so the silence of the keyless SUB means
    // refusal rather than an idle bus.
    PostwayNameSpace::Subscriber listener(nullptr);
    REQUIRE(listener.Start(ports->clientRecvPort(), "KV_LAUNCHER_NAME",
                [&](const char*, unsigned int, bool ended, void*&, unsigned int&) {
                    if (!ended)
                        ++received;
                }),
        "could not subscribe with the keys");
    zmq::socket_t sub = peerSocket(world.context, zmq::socket_type::sub, credential);
    // The topic filter is set before connecting, so the SUB would receive the notice if its
    // connection were accepted.
    sub.set(zmq::sockopt::subscribe, "KV_LAUNCHER_NAME");
    sub.connect(endpoint(ports->clientRecvPort()));
    zmq::socket_t push = peerSocket(world.context, zmq::socket_type::push, credential);
    push.connect(endpoint(ports->serverSendPort()));
    // Lets both the keyed subscription and the keyless handshakes settle before anything is sent.
    QThread::msleep(500);
    // Topic and body go as two frames of one message.
    push.send(zmq::str_buffer("KV_LAUNCHER_NAME"), zmq::send_flags::sndmore | zmq::send_flags::dontwait);
    push.send(zmq::str_buffer(R"({"topic":"fromPush"})"), zmq::send_flags::dontwait);
    // A PUSH with the keys, sending from the agent's side. Its notice is the one the keyed
    // subscriber must see.
    PostwayNameSpace::Sender sender(&world.context, ZMQ_PUSH, ports->serverSendPort(), L"");
    REQUIRE(sender.isValid(), "no sender with the keys");
    REQUIRE(sender.SendMsg({ "KV_LAUNCHER_NAME", R"({"topic":"fromAgentSide"})" }, 5000, {}),
        "the sender could not send");
    QDeadlineTimer deadline(testsupport::kHangBoundMs);
    // The keyless PUSH sent first, so if its notice got through, it too would be counted here.
    while (received == 0 && !deadline.hasExpired())
        QThread::msleep(20);
    // Exactly one notice. A count of 2 would mean the keyless PUSH's notice was delivered as well.
    REQUIRE(
        received == 1, "the subscriber with the keys got " + std::to_string(received.load()) + " notices");
    REQUIRE(!receivesWithin(sub, kQuietMs), "a SUB without the keys received a notice");
    // Gives a late notice from the keyless PUSH time to arrive before the count is read again.
    QThread::msleep(300);
    REQUIRE(received == 1, "a PUSH without the keys delivered a notice");
    return std::string();
}

TEST(AgentSecurityTest, PeersWithoutTheKeysGetNothingInOrOut)
{
    // Each credential runs in its own private network with an agent of its own.
    for (const Credential credential : { Credential::None, Credential::Wrong }) {
        SCOPED_TRACE(credential == Credential::None ? "no keys" : "a client key of its own");
        expectPassedInPrivateNetwork(runInPrivateNetwork([credential]() -> std::string {
            const std::string network = testsupport::bringUpIsolatedNetwork();
            REQUIRE(network.empty(), network);
            AgentWorld world;
            ChildProcess agent;
            const std::string started = startAgent(world, agent);
            REQUIRE(started.empty(), started);
            return checkPeersWithout(credential, world);
        }));
    }
}

// Peers that outlive an agent (a subscribing main program) keep the keys they read: a new agent keeps them.
TEST(AgentSecurityTest, ANewAgentKeepsTheKeys)
{
    expectPassedInPrivateNetwork(runInPrivateNetwork([]() -> std::string {
        const std::string network = testsupport::bringUpIsolatedNetwork();
        REQUIRE(network.empty(), network);
        // Five keys in all across the three files. A missing file or a key of another size fails
        // here.
        const QByteArray before = allKeys();
        REQUIRE(before.size() == static_cast<int>(5 * PostwayNameSpace::BusKeys::kKeySize),
            "no keys to begin with");
        // Two agents in turn, each killed with SIGKILL so neither can clean up. The lock is
        // released so the next one can start.
        for (int run = 0; run < 2; ++run) {
            AgentWorld world;
            ChildProcess agent;
            const std::string started = startAgent(world, agent);
            REQUIRE(started.empty(), started);
            // SIGKILL leaves the agent no chance to rewrite or remove its keys on the way out.
            agent.kill(SIGKILL);
            agent.waitForExit(10000);
            toolbox::process::releaseLauncherMutex();
        }
        // The keys must be byte-for-byte equal after both runs, so neither agent rewrote a key.
        REQUIRE(allKeys() == before, "the keys changed");
        return std::string();
    }));
}

// Each port is planted as a 32-bit integer in the machine's byte order.
std::int32_t portWord(int port)
{
    return static_cast<std::int32_t>(port);
}

// A table planted by someone else steers nothing: the agent refuses it, says so in its log, binds the
// default ports and writes nothing into it.
TEST(AgentSecurityTest, APlantedPortTableIsRefused)
{
    // Two cases: a table owned by the user but world-writable, and one owned by another account
    // with mode 0600.
    for (const bool otherOwner : { false, true }) {
        SCOPED_TRACE(otherOwner ? "another owner" : "mode 0666");
        expectPassedInPrivateNetwork(runInPrivateNetwork([otherOwner]() -> std::string {
            const std::string network = testsupport::bringUpIsolatedNetwork();
            REQUIRE(network.empty(), network);
            const QString tablePath
                = QDir(hostos::privateRuntimeFolder()).filePath(QStringLiteral("Dumel_Kivra_PORT_LIST"));
            // Removes any earlier table, so the planted bytes make up the whole file.
            QFile::remove(tablePath);
            QByteArray planted;
            // Four ports, 16 bytes in all, none of them the default.
            for (const int port : { 7101, 7102, 7103, 7104 }) {
                const std::int32_t word = portWord(port);
                planted.append(reinterpret_cast<const char*>(&word), sizeof word);
            }
            {
                QFile table(tablePath);
                REQUIRE(table.open(QIODevice::WriteOnly) && table.write(planted) == planted.size(),
                    "could not plant");
            }
            const QByteArray path = QFile::encodeName(tablePath);
            REQUIRE(chmod(path.constData(), otherOwner ? 0600 : 0666) == 0, "could not set the mode");
            if (otherOwner)
                REQUIRE(chown(path.constData(), 65534, 65534) == 0, "could not give the table away");

            AgentWorld world;
            REQUIRE(world.folder.failure().isEmpty(), world.folder.failure().toStdString());
            REQUIRE(toolbox::process::createLauncherMutex(), "could not hold the launcher lock");
            ChildProcess agent;
            REQUIRE(agent.start(world.folder.agent(), world.folder.path()), "could not start the agent");
            const std::string call
                = toolbox::ipc_define::RequestMsg(QStringLiteral("noSuchOperation")).toStdString();
            QDeadlineTimer deadline(testsupport::kHangBoundMs);
            bool answered = false;
            while (!answered && !deadline.hasExpired()) {
                // Calls the default port directly, not the table's, with a 500 ms time-out,
                // retrying every 100 ms until the bound.
                answered = callAgent(6558, call, 500).has_value();
                if (!answered)
                    QThread::msleep(100);
            }
            REQUIRE(answered, "the agent does not answer on the default port");
            QFile table(tablePath);
            // The agent wrote nothing into the table: its bytes still equal the planted ones.
            REQUIRE(table.open(QIODevice::ReadOnly) && table.readAll() == planted,
                "the planted table was changed");
            QFile log(world.folder.logFile());
            QDeadlineTimer logged(testsupport::kHangBoundMs);
            bool refused = false;
            while (!refused && !logged.hasExpired()) {
                // The log is reread whole on each pass, because the refusal may be written after
                // the agent already answers.
                if (log.open(QIODevice::ReadOnly)) {
                    refused = log.readAll().contains("port table refused:");
                    log.close();
                }
                if (!refused)
                    QThread::msleep(50);
            }
            REQUIRE(refused, "the log does not say that the table was refused");
            return std::string();
        }));
    }
}

// Reads the resident size in KiB from /proc/<pid>/status, or -1 when the file or its VmRSS line is
// missing. For "VmRSS:   12345 kB", mid(6) and trim leave "12345 kB", and its first word gives
// 12345.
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

// A frame far above the largest resource ends its connection instead of being held in the agent.
TEST(AgentSecurityTest, AnOversizedFrameIsDroppedAndCallsGoOn)
{
    expectPassedInPrivateNetwork(runInPrivateNetwork([]() -> std::string {
        const std::string network = testsupport::bringUpIsolatedNetwork();
        REQUIRE(network.empty(), network);
        AgentWorld world;
        ChildProcess agent;
        const std::string started = startAgent(world, agent);
        REQUIRE(started.empty(), started);
        // Taken before the frame, so any growth is measured against the idle agent.
        const qint64 before = residentKiB(agent.pid());

        zmq::socket_t req = peerSocket(world.context, zmq::socket_type::req, Credential::Right);
        req.connect(endpoint(toolbox::Config::get()->clientSendPort()));
        // 100 MiB of one byte, far above any real message.
        const std::string frame(100 * 1024 * 1024, 'x');
        req.send(zmq::buffer(frame));
        // Three seconds let the agent read and drop the frame. An answer would mean it was taken
        // as a call.
        REQUIRE(!receivesWithin(req, 3000), "the oversized frame got an answer");
        const qint64 after = residentKiB(agent.pid());
        REQUIRE(before > 0 && after > 0, "could not read the agent's memory");
        // Growth must stay under 32 MiB. For example, 40 000 KiB before and 60 000 KiB after is 20
        // 000 KiB and passes, while holding the 100 MiB frame would fail.
        REQUIRE(after - before < 32 * 1024,
            "the agent grew by " + std::to_string((after - before) / 1024) + " MiB");
        // The agent still answers. How soon is the machine's load, not the agent's doing: only a hang fails.
        const std::string call
            = toolbox::ipc_define::RequestMsg(QStringLiteral("noSuchOperation")).toStdString();
        REQUIRE(callAgent(toolbox::Config::get()->clientSendPort(), call).has_value(),
            "calls are no longer answered");
        return std::string();
    }));
}

} // namespace
