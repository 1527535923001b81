#include "agentcall/result_rules.h"

#include <toolbox/ipc_define/request_msg.h>

namespace agentcall::rules {

ResponseMsg call(const QString& method, std::initializer_list<QVariant> arguments, int timeoutMs)
{
    toolbox::ipc_define::RequestMsg request(method);
    for (const QVariant& argument : arguments)
        request.addArgument(argument);
    return callAgent(request, timeoutMs);
}

} // namespace agentcall::rules
