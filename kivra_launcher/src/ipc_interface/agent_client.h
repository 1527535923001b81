#pragma once

#include <agentcall/ipc_client.h>
#include <toolbox/ipc_define/request_msg.h>
#include <toolbox/ipc_define/response_msg.h>

#include <string>

// The launcher's client of the agent. The launcher is what the user starts, often before the agent runs,
// so every call first makes sure the agent has been started; and every call is logged. The per-call
// connection is the one both programs use (agentcall::IpcClientContext). Any thread; calls on several
// threads run at the same time, each on its own connection.
namespace kivra_launcher::ipc_interface {

// Time-outs of the agent calls in ms; the bus bounds kNoTimeout at 30 s.
constexpr int kDefaultTimeout = 10000;
constexpr int kNoTimeout = -1;

// True when the agent's single-instance mutex exists; otherwise starts the agent once, without waiting
// for it, and says whether the start succeeded.
bool startAgentIfStopped();

// One blocking call: startAgentIfStopped, then the request out and the reply back. Never throws; a failed
// call gives a response whose success() is false. how, when given, tells what came back: a response,
// the agent's refusal, or nothing usable (no agent, time-out, transport failure or unparsable reply).
toolbox::ipc_define::ResponseMsg callAgent(
    const toolbox::ipc_define::RequestMsg& request, int timeoutMs, agentcall::Reply* how = nullptr);

// The body of one call, run inside the bus's call runner: connects, logs the request, calls, logs the
// bare reply, disconnects. reply is filled only when the call succeeded. Throws what the transport throws.
void sendRequest(int timeoutMs, const toolbox::ipc_define::RequestMsg& request, std::string& reply);

} // namespace kivra_launcher::ipc_interface
