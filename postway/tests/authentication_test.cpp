#include "bus_fixture.h"

#include "postway/bus_authentication.h"
#include "postway/postway.h"
#include "postway/sender.h"
#include "postway/server_to_clients.h"
#include "postway/subscriber.h"

#include <hostos/runtime_folder.h>

#include <QFile>

#include <thrift/transport/TTransportException.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

std::string secretPath()
{
    return QFile::encodeName(hostos::privateRuntimeFolder()).toStdString() + "/bus_secret";
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the secret file, as another session's agent would have made it.
void makeAnotherSecret()
{
    ASSERT_EQ(::unlink(secretPath().c_str()), 0);
    ASSERT_TRUE(BusSecret::CreateOrKeep());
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
enum class Credential { TheSecret, Nothing, AnotherSecret, AnotherUser };

struct PeerCase
{
    const char* name;
    Credential credential;
    bool admitted;
};

void present(zmq::socket_t& socket, Credential credential)
{
    switch (credential) {
    case Credential::TheSecret:
        PresentBusSecret(socket);
        break;
    case Credential::Nothing:
        break;
    case Credential::AnotherSecret:
        socket.set(zmq::sockopt::plain_username, "kivra");
        socket.set(zmq::sockopt::plain_password, std::string(BusSecret::kSize, 'x'));
        break;
    case Credential::AnotherUser:
        socket.set(zmq::sockopt::plain_username, "intruder");
        socket.set(zmq::sockopt::plain_password, BusSecret::Read());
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

TEST_P(HandMadePeers, ACallerGetsAnAnswerOnlyWithTheSecret)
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

TEST_P(HandMadePeers, ASubscriberReceivesOnlyWithTheSecret)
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

TEST_P(HandMadePeers, APublisherDeliversOnlyWithTheSecret)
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

TEST_P(HandMadePeers, AServerTakesRequestsOnlyWithTheSecret)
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
        // The broker goes on: a server with the secret answers the next call.
        ServerThread legitimate(std::make_shared<ScriptedProcessor>(), broker->serverRecvPort());
        EXPECT_EQ(call(broker->clientSendPort(), "after"), "echo:after");
    }
}

INSTANTIATE_TEST_SUITE_P(Bus, HandMadePeers,
    ::testing::Values(PeerCase { "TheSecret", Credential::TheSecret, true },
        PeerCase { "NoCredentials", Credential::Nothing, false },
        PeerCase { "AnotherSecret", Credential::AnotherSecret, false },
        PeerCase { "AnotherUserName", Credential::AnotherUser, false }),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

// The bus's own sockets read the secret when they are made: made after the file changed, they present
// the new one, which the running broker does not know.
TEST_F(BrokerTest, PeersMadeWithAnotherSecretGetNothing)
{
    Inbox inbox;
    Subscriber legitimate(nullptr);
    ASSERT_TRUE(joined(legitimate, "1", inbox));
    ServerThread server(std::make_shared<ScriptedProcessor>(), broker->serverRecvPort());
    zmq::socket_t genuine = peer(zmq::socket_type::push, Credential::TheSecret);
    genuine.connect(endpoint(broker->serverSendPort()));
    ASSERT_EQ(call(broker->clientSendPort(), "before"), "echo:before");
    makeAnotherSecret();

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

TEST_F(BrokerTest, WithoutASecretNothingIsMadeAndASubscriberJoinsOnceItExists)
{
    ServerThread server(std::make_shared<ScriptedProcessor>(), broker->serverRecvPort());
    // The server reads the secret on its own thread: let it connect before the secret goes.
    ASSERT_EQ(call(broker->clientSendPort(), "before"), "echo:before");
    const std::string saved = readFile(secretPath());
    ASSERT_EQ(saved.size(), BusSecret::kSize);
    ASSERT_EQ(::unlink(secretPath().c_str()), 0);
    EXPECT_TRUE(BusSecret::Read().empty());

    EXPECT_THROW(call(broker->clientSendPort(), "hello"), TTransportException);
    EXPECT_FALSE(Sender(Postway::GetContext(), kPush, broker->serverSendPort(), L"").isValid());
    {
        zmq::context_t other(1, 16);
        Postway::Init(&other);
        EXPECT_EQ(Postway::StartUpCS(0, 0, 0, 0), nullptr);
        Postway::Init(&bus.context());
    }

    // The launcher subscribes before it starts the agent that makes the secret.
    Inbox inbox;
    Subscriber early(nullptr);
    ASSERT_TRUE(early.Start(broker->clientRecvPort(), "KV_LAUNCHER_NAME", into(inbox)));
    {
        std::ofstream restore(secretPath(), std::ios::binary);
        restore << saved;
    }
    ASSERT_EQ(::chmod(secretPath().c_str(), 0600), 0);
    ASSERT_EQ(BusSecret::Read(), saved);
    const auto giveUpAt = std::chrono::steady_clock::now() + kPatience;
    while (inbox.texts().empty() && std::chrono::steady_clock::now() < giveUpAt) {
        publish(broker->serverSendPort(), { "KV_LAUNCHER_NAME", "welcome" });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(inbox.texts().empty());
    EXPECT_EQ(call(broker->clientSendPort(), "hello"), "echo:hello");
}

TEST_F(BrokerTest, AFrameAboveTheLimitIsDroppedAndCallsStillAnswered)
{
    ServerThread server(std::make_shared<ScriptedProcessor>(), broker->serverRecvPort());
    const std::string huge(100u * 1000 * 1000, 'q');
    EXPECT_THROW(call(broker->clientSendPort(), huge, 3000), TTransportException);
    EXPECT_EQ(call(broker->clientSendPort(), "after"), "echo:after");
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
        // ZeroMQ's default would wait 30 s; the bus's sockets give up after about 2.
        timeval wait { std::chrono::duration_cast<std::chrono::seconds>(kPatience).count(), 0 };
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

struct BadSecretFile
{
    const char* name;
    // Puts a file that is no valid secret in place; false when this system can't.
    bool (*plant)(const std::string& path);
};

bool writeSecretFile(const std::string& path, const std::string& content, mode_t mode)
{
    ::unlink(path.c_str());
    std::ofstream(path, std::ios::binary) << content;
    return ::chmod(path.c_str(), mode) == 0;
}

void PrintTo(const BadSecretFile& file, std::ostream* out)
{
    *out << file.name;
}

class SecretFile : public ::testing::TestWithParam<BadSecretFile>
{
};

TEST_P(SecretFile, AnInvalidOneIsNotReadAndIsReplacedByTheAgent)
{
    const std::string path = secretPath();
    if (!GetParam().plant(path))
        GTEST_SKIP() << "cannot make such a file here (needs root for another owner)";
    EXPECT_TRUE(BusSecret::Read().empty());

    ASSERT_TRUE(BusSecret::CreateOrKeep());
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    const std::string secret = BusSecret::Read();
    EXPECT_EQ(secret.size(), BusSecret::kSize);
    EXPECT_EQ(readFile(path), secret);
    EXPECT_NE(secret, std::string(BusSecret::kSize, 's'));
}

INSTANTIATE_TEST_SUITE_P(Bus, SecretFile,
    ::testing::Values(
        BadSecretFile { "ReadableByOthers",
            [](const std::string& path) { return writeSecretFile(path, std::string(32, 's'), 0644); } },
        BadSecretFile { "TooShort",
            [](const std::string& path) { return writeSecretFile(path, std::string(16, 's'), 0600); } },
        BadSecretFile { "TooLong",
            [](const std::string& path) { return writeSecretFile(path, std::string(33, 's'), 0600); } },
        BadSecretFile { "OwnedByAnotherUser",
            [](const std::string& path) {
                return writeSecretFile(path, std::string(32, 's'), 0600)
                    && ::chown(path.c_str(), 65534, 65534) == 0;
            } },
        BadSecretFile { "SymbolicLink",
            [](const std::string& path) {
                return writeSecretFile(path + ".real", std::string(32, 's'), 0600)
                    && ::unlink(path.c_str()) == 0 && ::symlink((path + ".real").c_str(), path.c_str()) == 0;
            } }),
    [](const ::testing::TestParamInfo<BadSecretFile>& info) { return std::string(info.param.name); });

TEST(BusSecretFile, AValidSecretIsKept)
{
    const std::string before = BusSecret::Read();
    ASSERT_EQ(before.size(), BusSecret::kSize) << "the test fixture made one";
    ASSERT_TRUE(BusSecret::CreateOrKeep());
    EXPECT_EQ(BusSecret::Read(), before);
    EXPECT_NE(before, std::string(BusSecret::kSize, '\0'));
}

} // namespace
