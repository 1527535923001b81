#pragma once

#include <toolbox/ipc_define/request_msg.h>
#include <toolbox/ipc_define/response_msg.h>

#include <memory>
#include <string>

namespace apache::thrift::protocol {
class TProtocol;
}
namespace PostwayNameSpace {
class TZmqClientPrivate;
}
namespace ThriftHandler {
class ServiceClient;
}

namespace agentcall {

// Time-outs of the agent calls in ms. The bus bounds kNoTimeout at 30 s.
constexpr int kDefaultTimeout = 10000;
constexpr int kHeartBeatTimeout = 200;
constexpr int kNoTimeout = -1;

// What came back of one call.
enum class Reply {
    // A text that reads as a ResponseMsg.
    Response,
    // The agent's reply without an id: it refuses a request it cannot act on (an unknown profile,
    // missing arguments) or has nothing to name.
    Refusal,
    // Nothing usable: no agent, a time-out, a transport or protocol error, a text that is no JSON object,
    // or the agent's word that it did not run the request, as its caller had given up by then.
    None,
};

// Reads a reply text into the response and says what it was.
Reply readReply(const std::string& text, toolbox::ipc_define::ResponseMsg& response);

// The request of a caller that gives up after timeoutMs (the bus's bound when negative): it says by when
// it must be answered (RequestMsg::answerBy), and the agent starts no work whose reply would come after
// that.
toolbox::ipc_define::RequestMsg answeredWithin(const toolbox::ipc_define::RequestMsg& request, int timeoutMs);

// One blocking agent call on a connection of its own: the request's text goes out as the one string of
// the IPC method, the reply text comes back as a ResponseMsg. Never throws; a failed call (no agent,
// time-out, transport or protocol error, a reply that is not a ResponseMsg) gives a response whose
// success() is false; how, when given, says which of these came back. The port is read from the port
// table for every call, so a port the agent stored after start-up is used by the next call, and again
// while the call has not reached the agent. Any thread; calls on several threads run at the same time. Every
// call tells the agent when it gives up (RequestMsg::answerBy).
toolbox::ipc_define::ResponseMsg callAgent(
    const toolbox::ipc_define::RequestMsg& request, int timeoutMs, Reply* how = nullptr);

// The per-call client: connects on construction, disconnects on destruction. Throws what the
// transport throws; used only inside the bus's call runner.
class IpcClientContext
{
public:
    IpcClientContext(int port, int timeoutMs);
    ~IpcClientContext();
    IpcClientContext(const IpcClientContext&) = delete;
    IpcClientContext& operator=(const IpcClientContext&) = delete;

    ThriftHandler::ServiceClient& client() { return *client_; }

private:
    std::shared_ptr<PostwayNameSpace::TZmqClientPrivate> transport_;
    std::shared_ptr<apache::thrift::protocol::TProtocol> protocol_;
    std::unique_ptr<ThriftHandler::ServiceClient> client_;
};

// The body of one call, run inside the bus's call runner: connects, logs the request, calls, logs the
// reply, disconnects. reply is filled only when the call succeeded.
void sendRequest(int timeoutMs, const toolbox::ipc_define::RequestMsg& request, std::string& reply);

} // namespace agentcall
