/*
 * Lists the machine's non-loopback network interfaces with their IPv4 address, mask and gateway,
 * finds one by index, and finds the interface the kernel would route an IPv4 address through.
 * Interface and route records come from the platform layer. The best interface is found by asking
 * the kernel for the source address of an unsent UDP connection and matching it against every
 * interface's addresses.
 */
#include "hostos/network.h"

#include "platform/interfaces.h"

#include <arpa/inet.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hostos::network {
namespace {

// Only routes flagged RTF_GATEWAY with a nonzero gateway count; the first such route in table
// order wins, and an interface with none gets an empty gateway.
std::string firstGateway(const std::vector<platform::RouteRecord>& routes, const std::string& interface)
{
    for (const platform::RouteRecord& route : routes) {
        if (route.interface == interface && (route.flags & RTF_GATEWAY) && route.gateway != 0)
            return platform::dottedIPv4(route.gateway);
    }
    return std::string();
}

// The local address the kernel would send from to reach the target; nothing is sent.
std::string sourceAddressFor(const in_addr& target)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::string();
    sockaddr_in remote {};
    remote.sin_family = AF_INET;
    // The port only completes the address for connect: connecting a datagram socket sends nothing
    // but makes the kernel choose a route and bind a local address, which getsockname then reads.
    remote.sin_port = htons(9);
    remote.sin_addr = target;
    sockaddr_in local {};
    socklen_t length = sizeof(local);
    std::string source;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        source = platform::dottedIPv4(local.sin_addr.s_addr);
    ::close(fd);
    return source;
}

} // namespace

// Appends to the caller's vector without clearing it and returns that same vector; the description
// repeats the name, as no other text is read.
std::vector<NetWorkInterfaceInfo>& getNetworkInterFaces(std::vector<NetWorkInterfaceInfo>& interfaces)
{
    const std::vector<platform::RouteRecord> routes = platform::readRoutes();
    for (const platform::InterfaceRecord& record : platform::readInterfaces()) {
        if (record.loopback)
            continue;
        NetWorkInterfaceInfo info;
        info.index = record.index;
        info.adapterName = record.name;
        info.description = record.name;
        info.ipAddress = record.ipv4;
        info.ipMask = record.ipv4Mask;
        info.gateway = firstGateway(routes, record.name);
        interfaces.push_back(info);
    }
    return interfaces;
}

NetWorkInterfaceInfo getInterfaceInfoByIndex(int index)
{
    std::vector<NetWorkInterfaceInfo> interfaces;
    for (const NetWorkInterfaceInfo& info : getNetworkInterFaces(interfaces)) {
        if (info.index == index)
            return info;
    }
    // A default-made info when no non-loopback interface has that index.
    return NetWorkInterfaceInfo();
}

int getBestInterFace(const std::string& address)
{
    in_addr target {};
    // Only dotted IPv4 text is accepted; 0 also covers a socket failure and a source address that
    // no interface lists.
    if (inet_pton(AF_INET, address.c_str(), &target) != 1)
        return 0;
    const std::string source = sourceAddressFor(target);
    if (source.empty())
        return 0;
    for (const platform::InterfaceRecord& record : platform::readInterfaces()) {
        // All of an interface's IPv4 addresses are searched, so an interface with several matches
        // on any of them.
        for (const std::string& ipv4 : record.allIPv4) {
            if (ipv4 == source)
                return record.index;
        }
    }
    return 0;
}

} // namespace hostos::network
