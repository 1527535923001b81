/*
 * Tests for the hostos::network calls that report whether the host is connected, list its
 * adapters, pick the interface for an address and run the loopback self-test. Most tests hand a
 * lambda to runInPrivateNetwork, which returns an empty string on success or a message naming the
 * first step that failed; expectPassedInPrivateNetwork turns that result into a gtest failure.
 * Inside the private network the tests build their own links with runIp and setLinkUp, so the
 * results do not depend on the host's real interfaces.
 */
#include <testsupport/private_network.h>

#include "platform/loopback_socket.h"

#include <hostos/network.h>

#include <QDir>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace hostos::network;

namespace {

using testsupport::expectPassedInPrivateNetwork;
using testsupport::PrivateNetworkResult;
using testsupport::runInPrivateNetwork;
using testsupport::runIp;
using testsupport::setLinkUp;
using testsupport::waitForLinkRunning;

// Counts the process's threads as the subdirectories of /proc/self/task, one per thread, so a test
// can tell whether a call left a thread running.
int threadCount()
{
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

TEST(ConnectedState, FollowsTheInterfacesAndRoutes)
{
    const PrivateNetworkResult result = runInPrivateNetwork([]() -> std::string {
        if (!setLinkUp("lo", true))
            return "could not bring lo up";
        // With only lo up the answer must be false: loopback alone never counts as a connection.
        if (hasConnectInternet())
            return "connected with loopback only";
        // A veth pair stands in for a network card: both ends up make the link run.
        if (!runIp("link add kv0 type veth peer name kv1") || !runIp("addr add 10.9.9.1/24 dev kv0")
            || !runIp("link set kv0 up") || !runIp("link set kv1 up"))
            return "could not make an interface";
        // Waiting for kv0 to run before asking keeps the answer independent of how quickly the
        // kernel marks the link running after "link set up" returns.
        if (!waitForLinkRunning("kv0"))
            return "kv0 never came up";
        if (!hasConnectInternet())
            return "not connected with an interface up and addressed";
        return std::string();
    });
    expectPassedInPrivateNetwork(result);
}

TEST(Adapters, ListAddressesGatewaysAndTheBestInterface)
{
    const PrivateNetworkResult result = runInPrivateNetwork([]() -> std::string {
        if (!setLinkUp("lo", true) || !runIp("link add kv0 type veth peer name kv1")
            || !runIp("addr add 10.9.9.1/24 dev kv0") || !runIp("link set kv0 up")
            || !runIp("link set kv1 up") || !runIp("route add default via 10.9.9.2 dev kv0"))
            return "could not make an interface";
        // The vector starts with one record and three are expected afterwards, so the call appends
        // to what it is given. The count of three also means lo is not listed among the adapters.
        std::vector<NetWorkInterfaceInfo> interfaces(1);
        getNetworkInterFaces(interfaces);
        if (interfaces.size() != 3)
            return "expected the earlier record and two adapters, got " + std::to_string(interfaces.size());
        const int index = static_cast<int>(if_nametoindex("kv0"));
        const NetWorkInterfaceInfo kv0 = getInterfaceInfoByIndex(index);
        if (kv0.adapterName != "kv0" || kv0.ipAddress != "10.9.9.1" || kv0.ipMask != "255.255.255.0"
            || kv0.gateway != "10.9.9.2" || kv0.dhcpEnabled)
            return "wrong record for kv0: " + kv0.adapterName + " " + kv0.ipAddress + " " + kv0.ipMask + " "
                + kv0.gateway;
        const NetWorkInterfaceInfo kv1 = getInterfaceInfoByIndex(static_cast<int>(if_nametoindex("kv1")));
        // kv1 has no address and the default route goes through kv0, so both of these fields stay
        // empty.
        if (kv1.adapterName != "kv1" || !kv1.ipAddress.empty() || !kv1.gateway.empty())
            return "wrong record for kv1";
        if (getBestInterFace("10.9.9.7") != index || getBestInterFace("192.0.2.1") != index)
            return "best interface is not kv0";
        if (getBestInterFace("127.0.0.1") != static_cast<int>(if_nametoindex("lo")))
            return "best interface for loopback is not lo";
        return std::string();
    });
    expectPassedInPrivateNetwork(result);
}

TEST(Adapters, UnknownIndexOrAddressGivesEmptyResults)
{
    // -5 is no interface index, so every text field of the record stays empty.
    const NetWorkInterfaceInfo none = getInterfaceInfoByIndex(-5);
    EXPECT_TRUE(none.adapterName.empty() && none.description.empty() && none.ipAddress.empty()
        && none.ipMask.empty() && none.gateway.empty());
    // An unparsable address gives 0, the same value if_nametoindex uses for no interface.
    EXPECT_EQ(getBestInterFace("not an address"), 0);
}

TEST(LoopbackSelfTest, PassesOnLoopback)
{
    // Runs in the test's own network, where loopback is up.
    EXPECT_TRUE(tryAccessNetwork());
}

TEST(LoopbackSelfTest, ListensOnLoopbackOnly)
{
    quint16 port = 0;
    // The port is passed by reference and filled in with the one the socket was bound to. Starting
    // from 0 lets the test check that it was set.
    const int fd = hostos::platform::listenOnLoopback(port);
    ASSERT_GE(fd, 0);
    sockaddr_in address {};
    socklen_t length = sizeof(address);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // s_addr is in network byte order, hence the comparison with htonl.
    EXPECT_EQ(address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ntohs(address.sin_port), port);
    EXPECT_NE(port, 0);
    ::close(fd);
}

TEST(LoopbackSelfTest, FailsAndLeavesNoThreadWhenLoopbackIsDown)
{
    // The private network starts with lo down, so the first self-test must fail. The thread count
    // before and after shows that a failed self-test leaves none of its threads behind.
    const PrivateNetworkResult result = runInPrivateNetwork([]() -> std::string {
        const int before = threadCount();
        if (tryAccessNetwork())
            return "passed with loopback down";
        if (threadCount() != before)
            return "a thread outlived the self-test";
        if (!setLinkUp("lo", true) || !tryAccessNetwork())
            return "failed with loopback up";
        return std::string();
    });
    expectPassedInPrivateNetwork(result);
}

} // namespace
