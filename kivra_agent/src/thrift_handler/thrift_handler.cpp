#include "thrift_handler/thrift_handler.h"

#include "thrift_handler/handler_log.h"
#include "thrift_handler/logged_text.h"
#include "thrift_handler/operation_groups.h"
#include "thrift_handler/operation_table.h"

#include <toolbox/ipc_define/request_msg.h>
#include <toolbox/ipc_define/response_msg.h>

#include <chrono>

namespace ThriftHandler {
namespace {

// The main programs send it every 5 s; logging it would bury everything else.
const QString kQuietOperation = QStringLiteral("heartBeat");

// Whether the caller gave up on the request before it was taken (a caller with a time-out says when it
// does). Its reply would reach no one, and what the operation did would contradict the failure that
// caller already heard: a setting the page heard was not saved must stay unsaved.
bool callerGaveUp(const toolbox::ipc_define::RequestMsg& request)
{
    if (request.answerBy() == 0)
        return false;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return now.count() >= request.answerBy();
}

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
    if (found && callerGaveUp(request)) {
        // Said as such, not as a refusal: a caller that still waits hears that the agent did not answer.
        response = toolbox::ipc_define::ResponseMsg(request.uuid());
        response.setNotRun(true);
        response.setErrMsg(QStringLiteral("%1 not run: its caller gave up before it was taken").arg(name));
        logEntry(QStringLiteral("warning"), __LINE__, { response.errMsg() });
    } else if (found) {
        response = entry.operation(request);
        // A refusal with its reason stays a failure that says why.
        response.setSuccess(response.errMsg().isEmpty());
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
