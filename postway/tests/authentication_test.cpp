#include "bus_fixture.h"

#include "postway/bus_authentication.h"
#include "postway/postway.h"
#include "postway/sender.h"
#include "postway/server_to_clients.h"
#include "postway/subscriber.h"

#include <hostos/runtime_folder.h>

#include <QDir>
#include <QFile>

#include <thrift/transport/TTransportException.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>

using namespace PostwayNameSpace;
using namespace bus_test;
using apache::thrift::transport::TTransportException;

namespace {

constexpr int kPush = 8;
// How long a refused peer is watched for a message that must never come.
constexpr auto kRefusalWatch = std::chrono::milliseconds(1500);

std::string keyFilePath(const char* name)
{
    return QFile::encodeName(hostos::privateRuntimeFolder()).toStdString() + "/" + name;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string& path, const std::string& content, mode_t mode)
{
    ::unlink(path.c_str());
    std::ofstream(path, std::ios::binary) << content;
    return ::chmod(path.c_str(), mode) == 0;
}

// A fresh CURVE key pair, binary.
struct Pair
{
    Pair()
    {
        char publicText[41] = {};
        char secretText[41] = {};
        zmq_curve_keypair(publicText, secretText);
        publicKey.resize(32);
        secretKey.resize(32);
        zmq_z85_decode(reinterpret_cast<uint8_t*>(publicKey.data()), publicText);
        zmq_z85_decode(reinterpret_cast<uint8_t*>(secretKey.data()), secretText);
    }
    std::string publicKey;
    std::string secretKey;
};

// The pairs in the key files now.
std::string agentPublicKey()
{
    return readFile(keyFilePath("bus_agent_public_key"));
}

std::string clientPairBytes()
{
    return readFile(keyFilePath("bus_client_keys"));
}

std::string endpoint(int port)
{
    return "tcp://127.0.0.1:" + std::to_string(port);
}

// One request as a peer on the bus writes it: a binary-protocol string.
std::string thriftString(const std::string& text)
{
    const uint32_t length = htonl(static_cast<uint32_t>(text.size()));
    return std::string(reinterpret_cast<const char*>(&length), 4) + text;
}

// What a peer built by hand presents.
enum class Credential {
    TheKeys, // the bus's own client keys
    Nothing, // no security at all
    PlainPassword, // a user name and password, as a bus of plain passwords would take
    AnotherClientKey, // knows the agent's public key, but holds a client key of its own
    AnotherAgentKey, // the user's client key, but expects another agent
};

struct PeerCase
{
    const char* name;
    Credential credential;
    bool admitted;
};

void present(zmq::socket_t& socket, Credential credential)
{
    const Pair own;
    switch (credential) {
    case Credential::TheKeys:
        PresentBusKeys(socket);
        break;
    case Credential::Nothing:
        break;
    case Credential::PlainPassword:
        socket.set(zmq::sockopt::plain_username, "kivra");
        socket.set(zmq::sockopt::plain_password, std::string(32, 'x'));
        break;
    case Credential::AnotherClientKey:
        socket.set(zmq::sockopt::curve_serverkey, agentPublicKey());
        socket.set(zmq::sockopt::curve_publickey, own.publicKey);
        socket.set(zmq::sockopt::curve_secretkey, own.secretKey);
        break;
    case Credential::AnotherAgentKey:
        socket.set(zmq::sockopt::curve_serverkey, own.publicKey);
        socket.set(zmq::sockopt::curve_publickey, clientPairBytes().substr(0, 32));
        socket.set(zmq::sockopt::curve_secretkey, clientPairBytes().substr(32));
        break;
    }
}

Subscriber::Callback into(Inbox& inbox)
{
    return [&inbox](const char* data, unsigned int size, bool ended, void*&, unsigned int&) {
        if (!ended)
            inbox.put(std::string(data, size));
    };
}

bool publish(int port, const std::vector<std::string>& frames)
{
    Sender sender(Postway::GetContext(), kPush, port, L"");
    return sender.SendMsg(frames, -1, {});
}

bool contains(Inbox& inbox, const std::string& text)
{
    const auto texts = inbox.texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The broker on free ports.
class BrokerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        broker = Postway::StartUpCS(0, 0, 0, 0);
        ASSERT_NE(broker, nullptr);
    }
    // A legitimate subscriber that has reached the broker (probed until a probe arrives).
    ::testing::AssertionResult joined(Subscriber& subscriber, const std::string& name, Inbox& inbox)
    {
        if (!subscriber.Start(broker->clientRecvPort(), name, into(inbox)))
            return ::testing::AssertionFailure() << "subscriber did not start";
        const auto giveUpAt = std::chrono::steady_clock::now() + kPatience;
        while (inbox.texts().empty() && std::chrono::steady_clock::now() < giveUpAt) {
            publish(broker->serverSendPort(), { name, "probe" });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (inbox.texts().empty())
            return ::testing::AssertionFailure() << "subscription to " << name << " never arrived";
        return ::testing::AssertionSuccess();
    }

    zmq::socket_t peer(zmq::socket_type type, Credential credential)
    {
        zmq::socket_t socket(bus.context(), type);
        socket.set(zmq::sockopt::linger, 0);
        present(socket, credential);
        return socket;
    }

    BusContext bus;
    std::unique_ptr<ServerToClients> broker;
};

void PrintTo(const PeerCase& peer, std::ostream* out)
{
    *out << peer.name;
}

class HandMadePeers : public BrokerTest, public ::testing::WithParamInterface<PeerCase>
{
protected:
    int watchMs() const
    {
        return static_cast<int>(GetParam().admitted
                ? std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count()
                : kRefusalWatch.count());
    }
};

TEST_P(HandMadePeers, ACallerGetsAnAnswerOnlyWithTheKeys)
{
    ServerThread server(std::make_shared<ScriptedProcessor>(), broker->serverRecvPort());
    zmq::socket_t caller = peer(zmq::socket_type::req, GetParam().credential);
    caller.set(zmq::sockopt::rcvtimeo, watchMs());
    caller.connect(endpoint(broker->clientSendPort()));
    caller.send(zmq::buffer(thriftString("knock")), zmq::send_flags::none);
    zmq::message_t reply;
    EXPECT_EQ(caller.recv(reply).has_value(), GetParam().admitted);
    if (GetParam().admitted) {
        EXPECT_EQ(reply.to_string(), thriftString("echo:knock"));
    }
    EXPECT_EQ(call(broker->clientSendPort(), "after"), "echo:after");
}

TEST_P(HandMadePeers, ASubscriberReceivesOnlyWithTheKeys)
{
    Inbox inbox;
    Subscriber legitimate(nullptr);
    ASSERT_TRUE(joined(legitimate, "1", inbox));
    zmq::socket_t listener = peer(zmq::socket_type::sub, GetParam().credential);
    listener.set(zmq::sockopt::subscribe, "");
    listener.connect(endpoint(broker->clientRecvPort()));

    bool received = false;
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(watchMs());
    while (!received && std::chrono::steady_clock::now() < giveUpAt) {
        ASSERT_TRUE(publish(broker->serverSendPort(), { "1", "news" }));
        zmq_pollitem_t item { listener.handle(), 0, ZMQ_POLLIN, 0 };
        received = zmq_poll(&item, 1, 20) > 0;
    }
    EXPECT_EQ(received, GetParam().admitted);
    EXPECT_TRUE(inbox.waitFor("news")) << "the legitimate subscriber still receives";
}

TEST_P(HandMadePeers, APublisherDeliversOnlyWithTheKeys)
{
    Inbox inbox;
    Subscriber legitimate(nullptr);
    ASSERT_TRUE(joined(legitimate, "1", inbox));
    zmq::socket_t publisher = peer(zmq::socket_type::push, GetParam().credential);
    publisher.connect(endpoint(broker->serverSendPort()));
    publisher.send(zmq::str_buffer("1"), zmq::send_flags::sndmore);
    publisher.send(zmq::str_buffer("{\"topic\":\"closeApp\"}"), zmq::send_flags::none);

    if (GetParam().admitted) {
        EXPECT_TRUE(inbox.waitFor("{\"topic\":\"closeApp\"}"));
    } else {
        std::this_thread::sleep_for(kRefusalWatch);
        ASSERT_TRUE(publish(broker->serverSendPort(), { "1", "marker" }));
        ASSERT_TRUE(inbox.waitFor("marker"));
        EXPECT_FALSE(contains(inbox, "{\"topic\":\"closeApp\"}"));
    }
}

TEST_P(HandMadePeers, AServerTakesRequestsOnlyWithTheKeys)
{
    zmq::socket_t server = peer(zmq::socket_type::rep, GetParam().credential);
    server.set(zmq::sockopt::rcvtimeo, watchMs());
    server.connect(endpoint(broker->serverRecvPort()));
    auto caller
        = std::async(std::launch::async, [&] { return call(broker->clientSendPort(), "secret", watchMs()); });

    zmq::message_t request;
    const bool taken = server.recv(request).has_value();
    EXPECT_EQ(taken, GetParam().admitted);
    if (taken) {
        EXPECT_EQ(request.to_string(), thriftString("secret"));
        server.send(zmq::buffer(thriftString("stolen")), zmq::send_flags::none);
        EXPECT_EQ(caller.get(), "stolen");
    } else {
        EXPECT_THROW(caller.get(), TTransportException);
        // The broker goes on: a server with the keys answers the next call.
        ServerThread legitimate(std::make_shared<ScriptedProcessor>(), broker->serverRecvPort());
        EXPECT_EQ(call(broker->clientSendPort(), "after"), "echo:after");
    }
}

INSTANTIATE_TEST_SUITE_P(Bus, HandMadePeers,
    ::testing::Values(PeerCase { "TheKeys", Credential::TheKeys, true },
        PeerCase { "NoCredentials", Credential::Nothing, false },
        PeerCase { "PlainPassword", Credential::PlainPassword, false },
        PeerCase { "AnotherClientKey", Credential::AnotherClientKey, false },
        PeerCase { "AnotherAgentKey", Credential::AnotherAgentKey, false }),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

// The bus's own sockets read the keys when they are made: made after the client pair changed, they present
// the new key, which the running broker does not know.
TEST_F(BrokerTest, PeersMadeWithAnotherClientKeyGetNothing)
{
    Inbox inbox;
    Subscriber legitimate(nullptr);
    ASSERT_TRUE(joined(legitimate, "1", inbox));
    ServerThread server(std::make_shared<ScriptedProcessor>(), broker->serverRecvPort());
    zmq::socket_t genuine = peer(zmq::socket_type::push, Credential::TheKeys);
    genuine.connect(endpoint(broker->serverSendPort()));
    ASSERT_EQ(call(broker->clientSendPort(), "before"), "echo:before");
    // As a program of another session would have made it.
    ASSERT_EQ(::unlink(keyFilePath("bus_client_keys").c_str()), 0);
    ASSERT_TRUE(BusKeys::CreateOrKeep());

    EXPECT_THROW(call(broker->clientSendPort(), "hello", 1000), TTransportException);
    EXPECT_TRUE(publish(broker->serverSendPort(), { "1", "forged" }));
    Inbox elsewhere;
    Subscriber stranger(nullptr);
    ASSERT_TRUE(stranger.Start(broker->clientRecvPort(), "1", into(elsewhere)));

    const auto watchUntil = std::chrono::steady_clock::now() + kRefusalWatch;
    while (std::chrono::steady_clock::now() < watchUntil) {
        genuine.send(zmq::str_buffer("1"), zmq::send_flags::sndmore);
        genuine.send(zmq::str_buffer("genuine"), zmq::send_flags::none);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(inbox.waitFor("genuine"));
    EXPECT_FALSE(contains(inbox, "forged"));
    EXPECT_TRUE(elsewhere.texts().empty());
}

TEST_F(BrokerTest, WithoutTheAgentKeyNothingIsMadeAndASubscriberJoinsOnceItExists)
{
    ServerThread server(std::make_shared<ScriptedProcessor>(), broker->serverRecvPort());
    // The server reads the keys on its own thread: let it connect before they go.
    ASSERT_EQ(call(broker->clientSendPort(), "before"), "echo:before");
    const std::string publicPath = keyFilePath("bus_agent_public_key");
    const std::string pairPath = keyFilePath("bus_agent_keys");
    const std::string savedPublic = readFile(publicPath);
    const std::string savedPair = readFile(pairPath);
    ASSERT_EQ(savedPublic.size(), BusKeys::kKeySize);
    ASSERT_EQ(::unlink(publicPath.c_str()), 0);
    ASSERT_EQ(::unlink(pairPath.c_str()), 0);
    EXPECT_FALSE(BusKeys::Exist());

    EXPECT_THROW(call(broker->clientSendPort(), "hello"), TTransportException);
    EXPECT_FALSE(Sender(Postway::GetContext(), kPush, broker->serverSendPort(), L"").isValid());
    {
        zmq::context_t other(1, 16);
        Postway::Init(&other);
        EXPECT_EQ(Postway::StartUpCS(0, 0, 0, 0), nullptr);
        Postway::Init(&bus.context());
    }

    // The launcher subscribes before it starts the agent that makes the keys.
    Inbox inbox;
    Subscriber early(nullptr);
    ASSERT_TRUE(early.Start(broker->clientRecvPort(), "KV_LAUNCHER_NAME", into(inbox)));
    ASSERT_TRUE(writeFile(pairPath, savedPair, 0600));
    ASSERT_TRUE(writeFile(publicPath, savedPublic, 0600));
    ASSERT_TRUE(BusKeys::Exist());
    const auto giveUpAt = std::chrono::steady_clock::now() + kPatience;
    while (inbox.texts().empty() && std::chrono::steady_clock::now() < giveUpAt) {
        publish(broker->serverSendPort(), { "KV_LAUNCHER_NAME", "welcome" });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(inbox.texts().empty());
    EXPECT_EQ(call(broker->clientSendPort(), "hello"), "echo:hello");
}

// The handler belongs to a context: a server socket on a context without one, as after the handler's thread
// ended, lets no client in, not every client.
TEST(BusAuthentication, WithoutAHandlerEvenTheUsersKeysAreRefused)
{
    BusContext bus;
    zmq::context_t unattended(1, 16);
    zmq::socket_t server(unattended, zmq::socket_type::router);
    server.set(zmq::sockopt::linger, 0);
    // Starts the handler of the bus's context only.
    ASSERT_TRUE(GuardBusServer(bus.context(), server));
    HandshakeWatch handshakes(unattended, server);
    server.bind("tcp://127.0.0.1:*");

    zmq::socket_t client(bus.context(), zmq::socket_type::dealer);
    client.set(zmq::sockopt::linger, 0);
    ASSERT_TRUE(PresentBusKeys(client));
    client.connect(server.get(zmq::sockopt::last_endpoint));
    EXPECT_EQ(handshakes.next(), ZMQ_EVENT_HANDSHAKE_FAILED_NO_DETAIL);
}

// A request one byte above the limit ends its connection at the broker rather than reaching the server,
// and the broker answers the next call. The request goes out on a context of its own, as another
// program's would: encrypting it holds its context's I/O thread for seconds on a busy machine, and a call
// on the same context would wait behind it.
TEST_F(BrokerTest, AFrameAboveTheLimitIsDroppedAndCallsStillAnswered)
{
    ServerThread server(std::make_shared<ScriptedProcessor>(), broker->serverRecvPort());
    zmq::context_t otherProgram(1, 16);
    zmq::socket_t client(otherProgram, zmq::socket_type::req);
    client.set(zmq::sockopt::linger, 0);
    ASSERT_TRUE(PresentBusKeys(client));
    SocketWatch watch(otherProgram, client, ZMQ_EVENT_HANDSHAKE_SUCCEEDED | ZMQ_EVENT_DISCONNECTED);
    client.connect(endpoint(broker->clientSendPort()));
    ASSERT_EQ(watch.next(), ZMQ_EVENT_HANDSHAKE_SUCCEEDED);
    ASSERT_TRUE(client.send(
        zmq::buffer(thriftString(std::string(static_cast<std::size_t>(kMaxFrameSize) - 3, 'q')))));

    // Whichever comes first: the broker ending the connection, or the server's answer.
    zmq_pollitem_t items[]
        = { { watch.events().handle(), 0, ZMQ_POLLIN, 0 }, { client.handle(), 0, ZMQ_POLLIN, 0 } };
    ASSERT_GT(zmq::poll(items, 2, kPatience), 0) << "neither an answer nor the connection's end";
    ASSERT_FALSE(items[1].revents & ZMQ_POLLIN) << "the server answered the request";
    EXPECT_EQ(watch.next(), ZMQ_EVENT_DISCONNECTED);

    EXPECT_EQ(call(broker->clientSendPort(), "after", testsupport::kHangBoundMs), "echo:after");
}

TEST_F(BrokerTest, AReplyAboveTheLimitIsDroppedAndLaterCallsAreAnswered)
{
    // A server and clients of another program, on a context of their own: the agent's own server
    // reaches its broker in process, where no outside peer's frame arrives.
    zmq::context_t otherProgram(1, 1023);
    Postway::Init(&otherProgram);
    {
        ServerThread server(std::make_shared<ScriptedProcessor>(), broker->serverRecvPort());
        EXPECT_THROW(call(broker->clientSendPort(), "big:" + std::to_string(kMaxFrameSize + 1), 3000),
            TTransportException);
        // The server's connection was dropped with the reply; it comes back by itself, after a reconnect
        // and a new handshake that a busy machine can slow down to seconds.
        std::string reply;
        const auto giveUpAt = std::chrono::steady_clock::now() + 3 * kPatience;
        while (reply.empty() && std::chrono::steady_clock::now() < giveUpAt) {
            try {
                reply = call(broker->clientSendPort(), "after", 3000);
            } catch (const TTransportException&) {
            }
        }
        EXPECT_EQ(reply, "echo:after");
    }
    Postway::Init(&bus.context());
}

TEST_F(BrokerTest, AConnectionThatNeverHandshakesIsClosed)
{
    for (const int port : { broker->clientSendPort(), broker->serverRecvPort(), broker->serverSendPort(),
             broker->clientRecvPort() }) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // ZeroMQ's default would wait 30 s; the bus's sockets give up after about 2. The watch lies between
        // the two, far above the bus's bound: what it tells apart is a setting of the bus.
        timeval wait { 20, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buffer[256];
        ssize_t count = 0;
        do {
            count = ::recv(fd, buffer, sizeof buffer, 0);
        } while (count > 0);
        EXPECT_TRUE(count == 0 || errno == ECONNRESET) << "port " << port << ": " << std::strerror(errno);
        ::close(fd);
    }
}

struct BadKeyFile
{
    const char* name;
    const char* file;
    // Whether the bus refuses to use it as it is read for every socket (a pair whose halves do not
    // belong together is found only when the agent checks it).
    bool refusedWhenRead;
    // Puts a file that holds no valid key there; false when this system can't.
    bool (*plant)(const std::string& path);
};

void PrintTo(const BadKeyFile& file, std::ostream* out)
{
    *out << file.name;
}

std::string pairOf(const Pair& pair)
{
    return pair.publicKey + pair.secretKey;
}

class KeyFile : public ::testing::TestWithParam<BadKeyFile>
{
};

// Only the agent, holding its lock, replaces a key file; programs that find an invalid one present nothing.
TEST_P(KeyFile, AnInvalidOneIsNotUsedAndIsReplacedByTheAgent)
{
    const std::string path = keyFilePath(GetParam().file);
    const std::string before = readFile(path);
    if (!GetParam().plant(path))
        GTEST_SKIP() << "cannot make such a file here (needs root for another owner)";
    zmq::context_t context(1, 16);
    zmq::socket_t socket(context, zmq::socket_type::req);
    if (GetParam().refusedWhenRead) {
        zmq::socket_t server(context, zmq::socket_type::router);
        EXPECT_FALSE(PresentBusKeys(socket) && GuardBusServer(context, server));
    }

    ASSERT_TRUE(BusKeys::CreateOrKeep());
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    const std::string after = readFile(path);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_NE(after, std::string(after.size(), 's'));
    EXPECT_TRUE(PresentBusKeys(socket));
    // The public half the clients read belongs to the agent's pair.
    EXPECT_EQ(agentPublicKey(), readFile(keyFilePath("bus_agent_keys")).substr(0, 32));
}

INSTANTIATE_TEST_SUITE_P(Bus, KeyFile,
    ::testing::Values(BadKeyFile { "ReadableByOthers", "bus_client_keys", true,
                          [](const std::string& path) { return writeFile(path, pairOf(Pair()), 0644); } },
        BadKeyFile { "TooShort", "bus_agent_public_key", true,
            [](const std::string& path) { return writeFile(path, std::string(16, 's'), 0600); } },
        BadKeyFile { "TooLong", "bus_client_keys", true,
            [](const std::string& path) { return writeFile(path, pairOf(Pair()) + "s", 0600); } },
        BadKeyFile { "PairNotMatching", "bus_agent_keys", false,
            [](const std::string& path) {
                // Makes the public key file match it too, so that only the pair itself is wrong.
                const std::string pair = Pair().publicKey + Pair().secretKey;
                return writeFile(path, pair, 0600)
                    && writeFile(keyFilePath("bus_agent_public_key"), pair.substr(0, 32), 0600);
            } },
        BadKeyFile { "OwnedByAnotherUser", "bus_agent_keys", true,
            [](const std::string& path) {
                return writeFile(path, pairOf(Pair()), 0600) && ::chown(path.c_str(), 65534, 65534) == 0;
            } },
        BadKeyFile { "SymbolicLink", "bus_agent_public_key", true,
            [](const std::string& path) {
                return writeFile(path + ".real", Pair().publicKey, 0600) && ::unlink(path.c_str()) == 0
                    && ::symlink((path + ".real").c_str(), path.c_str()) == 0;
            } }),
    [](const ::testing::TestParamInfo<BadKeyFile>& info) { return std::string(info.param.name); });

TEST(BusKeyFiles, ValidKeysAreKept)
{
    const std::string agent = readFile(keyFilePath("bus_agent_keys"));
    const std::string client = clientPairBytes();
    ASSERT_EQ(agent.size(), 2 * BusKeys::kKeySize) << "the test fixture made them";
    ASSERT_EQ(client.size(), 2 * BusKeys::kKeySize);
    ASSERT_TRUE(BusKeys::CreateOrKeep());
    EXPECT_EQ(readFile(keyFilePath("bus_agent_keys")), agent);
    EXPECT_EQ(clientPairBytes(), client);
    EXPECT_EQ(agentPublicKey(), agent.substr(0, 32));
    EXPECT_NE(agent.substr(32), client.substr(32));
}

// The public key a socket presents, as ZeroMQ holds it.
std::string presentedKey(zmq::socket_t& socket)
{
    std::string key(32, '\0');
    size_t size = key.size();
    if (zmq_getsockopt(socket.handle(), ZMQ_CURVE_PUBLICKEY, key.data(), &size) != 0)
        return std::string();
    return key;
}

// Programs that start together, before any agent ran, each want the client pair: the first one made
// stays, and every program presents it.
TEST(BusKeyFiles, ProgramsStartingTogetherShareOneClientPair)
{
    constexpr int kPrograms = 8;
    ASSERT_EQ(::unlink(keyFilePath("bus_client_keys").c_str()), 0);
    int go[2];
    int keys[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(keys), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kPrograms; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(go[1]);
            char start = 0;
            if (::read(go[0], &start, 1) != 0)
                _exit(2);
            zmq::context_t context(1, 16);
            zmq::socket_t socket(context, zmq::socket_type::req);
            const std::string key = PresentBusKeys(socket) ? presentedKey(socket) : std::string(32, '\0');
            _exit(::write(keys[1], key.data(), key.size()) == 32 ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(go[0]);
    ::close(keys[1]);
    // Closing the write end releases every child at once.
    ::close(go[1]);
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string all;
    char buffer[32 * kPrograms];
    ssize_t count = 0;
    while ((count = ::read(keys[0], buffer, sizeof buffer)) > 0)
        all.append(buffer, static_cast<std::size_t>(count));
    ::close(keys[0]);
    ASSERT_EQ(all.size(), 32u * kPrograms);
    const std::string stored = clientPairBytes().substr(0, 32);
    ASSERT_EQ(stored.size(), 32u);
    for (int i = 0; i < kPrograms; ++i)
        EXPECT_EQ(all.substr(32 * static_cast<std::size_t>(i), 32), stored) << "program " << i;
    // No temporary file is left beside the keys.
    const QStringList left
        = QDir(hostos::privateRuntimeFolder()).entryList({ "bus_client_keys.*" }, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

} // namespace
