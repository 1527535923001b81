/*
 * Builds a request from the operation's name and arguments, makes one blocking agent call, and
 * keeps the response together with its reply kind.
 */
#include "agentcall/result_rules.h"

#include <toolbox/ipc_define/request_msg.h>

namespace agentcall::rules {

Answer call(const QString& method, std::initializer_list<QVariant> arguments, int timeoutMs)
{
    toolbox::ipc_define::RequestMsg request(method);
    for (const QVariant& argument : arguments)
        request.addArgument(argument);
    Answer answer;
    // The rules check answer.how before they read the response.
    answer.response = callAgent(request, timeoutMs, &answer.how);
    return answer;
}

} // namespace agentcall::rules
