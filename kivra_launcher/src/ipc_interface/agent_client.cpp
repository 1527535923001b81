/*
 * Makes one blocking agent call. callAgent starts the agent's service when it is not running and
 * stamps the request with the time-out. It then runs sendRequest inside PostwayNameSpace::Exec and
 * parses the reply string into a response. sendRequest opens a per-call client context on the
 * configured send port, logs copies of the request and reply, and writes the reply out only after
 * the transport returns.
 */
#include "ipc_interface/agent_client.h"

#include <agentcall/ipc_client.h>
#include <agentcall/log_copy.h>
#include <common/qstring_conversion.h>
#include <ipc/Service.h>
#include <postway/exec.h>
#include <toolbox/config.h>
#include <toolbox/log/normal_log.h>
#include <toolbox/process.h>

namespace kivra_launcher::ipc_interface {

namespace {

const QString kLogSource = QStringLiteral("src/ipc_interface");

} // namespace

bool startAgentIfStopped()
{
    // An empty QString is passed to launchService, and its result becomes the return value.
    if (toolbox::process::hasServiceRunning())
        return true;
    return toolbox::process::launchService(QString());
}

toolbox::ipc_define::ResponseMsg callAgent(
    const toolbox::ipc_define::RequestMsg& request, int timeoutMs, agentcall::Reply* how)
{
    // The start's result is ignored: a failed start shows up below as an unusable reply.
    startAgentIfStopped();
    const toolbox::ipc_define::RequestMsg timed = agentcall::answeredWithin(request, timeoutMs);
    std::string reply;
    // Exec contains every failure of the call; the empty reply then makes the response a failed one.
    PostwayNameSpace::Exec([&timeoutMs, &timed, &reply] { sendRequest(timeoutMs, timed, reply); });
    toolbox::ipc_define::ResponseMsg response { QString() };
    const agentcall::Reply kind = agentcall::readReply(reply, response);
    // The kind is worked out whether or not the caller asked for it.
    if (how)
        *how = kind;
    return response;
}

void sendRequest(int timeoutMs, const toolbox::ipc_define::RequestMsg& request, std::string& reply)
{
    // The context is a local, so it is destroyed when sendRequest returns or throws.
    agentcall::IpcClientContext context(toolbox::Config::get()->clientSendPort(), timeoutMs);
    const QString text = request.toString();
    toolbox::log::NormalLog(QStringLiteral("message"), kLogSource, __LINE__)
        << agentcall::requestLogCopy(request.functionName(), text);
    // Filled by Thrift as it reads; handed out only once the whole reply arrived.
    std::string received;
    context.client().requeset(received, text.toStdString());
    toolbox::log::NormalLog(QStringLiteral("message"), kLogSource, __LINE__)
        << agentcall::replyLogCopy(request.functionName(), common::get_qstring(received));
    reply = std::move(received);
}

} // namespace kivra_launcher::ipc_interface
