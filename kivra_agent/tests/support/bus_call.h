#pragma once

#include <ipc/Service.h>
#include <postway/exec.h>
#include <postway/tzmq_client_private.h>
#include <testsupport/hang_bound.h>

#include <thrift/protocol/TBinaryProtocol.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

namespace agent_test {

// One call as the client programs make it: a fresh REQ transport to the broker's client-send port, one
// request text out, the reply text back. Empty when the call failed or timed out; a call that must be
// answered waits out a busy machine, so only a hang times out.
inline std::optional<std::string> callAgent(
    int clientSendPort, const std::string& request, long timeoutMs = testsupport::kHangBoundMs)
{
    std::string reply;
    const bool answered = PostwayNameSpace::Exec([&] {
        auto transport = std::make_shared<PostwayNameSpace::TZmqClientPrivate>(clientSendPort, 0);
        auto protocol = std::make_shared<apache::thrift::protocol::TBinaryProtocol>(transport);
        transport->SetTimeout(timeoutMs);
        transport->open();
        ThriftHandler::ServiceClient client(protocol);
        client.requeset(reply, request);
        transport->close();
    });
    if (!answered)
        return std::nullopt;
    return reply;
}

// A loopback port that was free a moment ago (0 when none could be had): the port table reads 0 as "the
// default", so tests write real free ports into it.
inline int freeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

} // namespace agent_test
