/*
 * Asks for A records with a resolver state of its own for each call. The state is initialised from
 * the system configuration, its servers are replaced by the caller's when any are given, and its
 * retry timing is set. One query follows, and its answer section is parsed record by record into
 * dotted texts.
 */
#include "platform/dns_query.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <cstring>
#include <memory>

namespace hostos::platform {
namespace {

// A silent server is given up after about three seconds: one second, then two.
constexpr int retransmitSeconds = 1;
constexpr int attempts = 2;

bool parseServer(const std::string& text, sockaddr_in& server)
{
    std::string host = text;
    unsigned long port = NS_DEFAULTPORT;
    const auto colon = text.find(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        char* end = nullptr;
        port = std::strtoul(text.c_str() + colon + 1, &end, 10);
        if (*end != '\0' || port == 0 || port > 65535)
            return false;
    }
    server = sockaddr_in {};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, host.c_str(), &server.sin_addr) == 1;
}

// Deleter for the unique_ptr: res_nclose frees what res_ninit set up before the state itself is
// deleted.
struct ResolverClose
{
    void operator()(res_state state) const
    {
        res_nclose(state);
        delete state;
    }
};

} // namespace

std::vector<std::string> queryARecords(const std::string& host, const std::vector<std::string>& servers)
{
    std::vector<std::string> addresses;
    std::unique_ptr<struct __res_state, ResolverClose> state(new struct __res_state());
    if (res_ninit(state.get()) != 0)
        return addresses;
    if (!servers.empty()) {
        int count = 0;
        for (const std::string& text : servers) {
            // At most MAXNS servers are kept, and unparsable entries take no slot. When none
            // parse, no query is made at all instead of falling back to the system servers.
            if (count < MAXNS && parseServer(text, state->nsaddr_list[count]))
                ++count;
        }
        if (count == 0)
            return addresses;
        state->nscount = count;
    }
    state->retrans = retransmitSeconds;
    state->retry = attempts;

    unsigned char answer[NS_MAXMSG];
    const int length = res_nquery(state.get(), host.c_str(), ns_c_in, ns_t_a, answer, sizeof(answer));
    ns_msg message;
    if (length < 0 || ns_initparse(answer, length, &message) != 0)
        return addresses;
    for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
        ns_rr record;
        if (ns_parserr(&message, ns_s_an, i, &record) != 0)
            break;
        // Alias records and A records whose data is not exactly four bytes are skipped.
        if (ns_rr_type(record) != ns_t_a || ns_rr_rdlen(record) != NS_INADDRSZ)
            continue;
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, ns_rr_rdata(record), text, sizeof(text)))
            addresses.emplace_back(text);
    }
    return addresses;
}

} // namespace hostos::platform
