#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace hostos::platform {

// One network interface as getifaddrs describes it.
struct InterfaceRecord
{
    std::string name;
    int index = 0;
    bool loopback = false;
    bool upAndRunning = false;
    bool hasAddress = false; // any IPv4 or IPv6 address
    std::string ipv4; // the first IPv4 address, dotted
    std::string ipv4Mask;
    std::vector<std::string> allIPv4;
};

// Every interface once, in the system's order.
std::vector<InterfaceRecord> readInterfaces();

// One IPv4 route of the kernel's table; addresses in network byte order.
struct RouteRecord
{
    std::string interface;
    uint32_t destination = 0;
    uint32_t gateway = 0;
    uint32_t mask = 0;
    unsigned int flags = 0;
};

std::vector<RouteRecord> readRoutes(const QString& table = QStringLiteral("/proc/net/route"));

std::string dottedIPv4(uint32_t networkOrder);

} // namespace hostos::platform
