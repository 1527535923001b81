/*
 * Builds the three reply shapes the operations return: results under the request's id, an error
 * text under the request's id, or an empty reply with neither.
 */
#include "thrift_handler/reply_forms.h"

namespace ThriftHandler {

toolbox::ipc_define::ResponseMsg reply(
    const toolbox::ipc_define::RequestMsg& request, std::initializer_list<QVariant> results)
{
    toolbox::ipc_define::ResponseMsg response(request.uuid());
    // Results keep the initializer list's order.
    for (const QVariant& result : results)
        response.addResult(result);
    return response;
}

toolbox::ipc_define::ResponseMsg refusal(
    const toolbox::ipc_define::RequestMsg& request, const QString& reason)
{
    toolbox::ipc_define::ResponseMsg response(request.uuid());
    response.setErrMsg(reason);
    return response;
}

toolbox::ipc_define::ResponseMsg emptyReply()
{
    return toolbox::ipc_define::ResponseMsg();
}

} // namespace ThriftHandler
