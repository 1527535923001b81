#pragma once

#include <QList>
#include <QString>

#include <string>
#include <vector>

// Checks with which the programs decide whether and how they reach the network. Every function
// blocks the calling thread, keeps no state between calls and may run on any thread.
namespace hostos::network {

struct NetWorkInterfaceInfo
{
    int index = 0;
    std::string adapterName;
    std::string description;
    std::string ipAddress; // first IPv4 address, dotted; empty when the adapter has none
    std::string ipMask;
    std::string gateway; // first gateway through the adapter; empty when none
    bool dhcpEnabled = false; // not known on this platform: always false
};

// The text without a leading lower-case "http://"; anything else comes back unchanged.
QString removeScheme(const QString& urlOrHost);

// The IPv4 addresses of the host's A records, in answer order, asked directly of the given servers
// ("a.b.c.d" or "a.b.c.d:port", at most three used); an empty list asks the system's servers.
// Empty when no answer came.
std::vector<std::string> checkDNS(const std::string& host, const std::vector<std::string>& dnsServers);
QString getIpByHostFromDNS(const QString& host, const QList<QString>& dnsServers);

// One ICMP echo answered within 50 ms.
bool checkPing(const QString& host);
// The shortest round trip in ms among `count` echoes, each waiting `timeoutMs`; -1 when none was
// answered or count < 1. A loopback answer takes 0 ms.
int getPingTime(const std::string& host, int timeoutMs, int count);

// An interface other than loopback is up and running with an address, or a default route exists.
bool hasConnectInternet();

// A TCP connection over loopback carried one byte, in up to 3 attempts. False means local sockets
// are blocked. Starts and joins two short-lived threads per attempt.
bool tryAccessNetwork();

// Appends one record per network interface other than loopback, in the system's order.
std::vector<NetWorkInterfaceInfo>& getNetworkInterFaces(std::vector<NetWorkInterfaceInfo>& interfaces);
// The interface with that index; a record with empty texts when there is none.
NetWorkInterfaceInfo getInterfaceInfoByIndex(int index);
// Index of the interface the system would send through to reach the dotted IPv4 address; 0 when none.
int getBestInterFace(const std::string& address);

// Makes hostsPath map host (an RFC 1123 name) to address (dotted IPv4) and no other address. Other
// names and comments are kept; the file is replaced atomically and never half-written. False for an
// invalid host or address, or when the file can't be read or replaced. Needs the rights to write it.
bool writeOrUpdateHostFile(const std::string& host, const std::string& address,
    const QString& hostsPath = QStringLiteral("/etc/hosts"));

} // namespace hostos::network
