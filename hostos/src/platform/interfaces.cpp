/*
 * Reads network interfaces from getifaddrs and IPv4 routes from a /proc-style text table.
 * getifaddrs yields one entry per address, so readInterfaces folds all entries of one name into
 * one record. readRoutes splits each tab-separated line into numbers kept in the kernel's byte
 * order.
 */
#include "platform/interfaces.h"

#include <QFile>
#include <QTextStream>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>

namespace hostos::platform {

std::string dottedIPv4(uint32_t networkOrder)
{
    in_addr address {};
    address.s_addr = networkOrder;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof(text));
    return text;
}

std::vector<InterfaceRecord> readInterfaces()
{
    std::vector<InterfaceRecord> records;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return records;
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        auto record = records.begin();
        // A linear search by name keeps first-seen order. Later entries overwrite the flags, so
        // the last entry's flags win.
        while (record != records.end() && record->name != entry->ifa_name)
            ++record;
        if (record == records.end()) {
            InterfaceRecord added;
            added.name = entry->ifa_name;
            added.index = static_cast<int>(::if_nametoindex(entry->ifa_name));
            records.push_back(added);
            record = records.end() - 1;
        }
        record->loopback = entry->ifa_flags & IFF_LOOPBACK;
        record->upAndRunning = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
        const sockaddr* address = entry->ifa_addr;
        // Entries without an address or of another family only add the record and update its
        // flags.
        if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6))
            continue;
        record->hasAddress = true;
        if (address->sa_family != AF_INET)
            continue;
        record->allIPv4.push_back(dottedIPv4(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
        // Only the first IPv4 address and its mask fill ipv4 and ipv4Mask; later addresses go to
        // allIPv4 alone.
        if (record->ipv4.empty()) {
            record->ipv4 = record->allIPv4.front();
            if (entry->ifa_netmask)
                record->ipv4Mask
                    = dottedIPv4(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        }
    }
    return records;
}

std::vector<RouteRecord> readRoutes(const QString& table)
{
    std::vector<RouteRecord> routes;
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return routes;
    QTextStream stream(&file);
    // The first line holds column names.
    stream.readLine();
    while (!stream.atEnd()) {
        const QStringList fields = stream.readLine().split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        // Lines of fewer than eight fields are skipped. Fields 0, 1, 2, 3 and 7 are interface,
        // destination, gateway, flags and mask, and unparsable hex becomes 0.
        if (fields.size() < 8)
            continue;
        // The kernel prints the addresses as hexadecimal of their network-order bytes read natively.
        RouteRecord route;
        route.interface = fields[0].trimmed().toStdString();
        route.destination = fields[1].toUInt(nullptr, 16);
        route.gateway = fields[2].toUInt(nullptr, 16);
        route.flags = fields[3].toUInt(nullptr, 16);
        route.mask = fields[7].toUInt(nullptr, 16);
        routes.push_back(route);
    }
    return routes;
}

} // namespace hostos::platform
