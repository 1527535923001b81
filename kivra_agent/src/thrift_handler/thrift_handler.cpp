#include "thrift_handler/thrift_handler.h"

#include "thrift_handler/handler_log.h"
#include "thrift_handler/logged_text.h"
#include "thrift_handler/operation_groups.h"
#include "thrift_handler/operation_table.h"

#include <toolbox/ipc_define/request_msg.h>
#include <toolbox/ipc_define/response_msg.h>

namespace ThriftHandler {
namespace {

// The main programs send it every 5 s; logging it would bury everything else.
const QString kQuietOperation = QStringLiteral("heartBeat");

} // namespace

ServiceHandler::ServiceHandler()
{
    registerAllOperations(OperationTable::get());
}

ServiceHandler::~ServiceHandler() = default;

void ServiceHandler::requeset(std::string& _return, const std::string& req_msg)
{
    const QString requestText = QString::fromStdString(req_msg);
    toolbox::ipc_define::RequestMsg request { QString() };
    if (!request.fromString(requestText) || request.uuid().isEmpty())
        return;

    const QString name = request.functionName();
    const bool quiet = name == kQuietOperation;
    OperationTable::Entry entry;
    const bool found = OperationTable::get().find(name, entry);
    if (!quiet && isLogged(QStringLiteral("function"))) {
        logEntry(QStringLiteral("function"), __LINE__,
            { QStringLiteral("name:\t"), QStringLiteral("ThriftHandler::ServiceHandler::requeset"),
                QStringLiteral("\narguments:\t"), loggedRequest(requestText, entry.loggedAs) });
    }

    toolbox::ipc_define::ResponseMsg response { QString() };
    if (found) {
        response = entry.operation(request);
        response.setSuccess(true);
    } else {
        const QString error = QStringLiteral("Function %1 not exist").arg(name);
        response.setErrMsg(error);
        logEntry(QStringLiteral("error"), __LINE__, { error });
    }
    _return = response.toStdString();

    if (!quiet && isLogged(QStringLiteral("message"))) {
        logEntry(QStringLiteral("message"), __LINE__,
            { QStringLiteral("return: "), loggedReply(QString::fromStdString(_return), entry.loggedAs) });
    }
}

} // namespace ThriftHandler
