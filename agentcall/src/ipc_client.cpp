#include "agentcall/ipc_client.h"

#include "agentcall/log_copy.h"

#include <common/qstring_conversion.h>
#include <ipc/Service.h>
#include <postway/exec.h>
#include <postway/tzmq_client_private.h>
#include <toolbox/config.h>
#include <toolbox/log/normal_log.h>

#include <thrift/protocol/TBinaryProtocol.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

namespace agentcall {

namespace {

const QString kLogSource = QStringLiteral("src/ipc_interface");

// The bus accepts this for the callers' sake; every client passes it.
constexpr int kClientKind = 5566;

// The guardian calls every 5 s: its entries would bury everything else in the log.
bool isLogged(const toolbox::ipc_define::RequestMsg& request)
{
    return request.functionName() != QLatin1String("heartBeat");
}

// The agent answers a request it cannot act on with a reply that carries no id.
bool isRefusal(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    return document.isObject() && document.object().value(QStringLiteral("id")) == QJsonValue(QString());
}

} // namespace

toolbox::ipc_define::RequestMsg answeredWithin(const toolbox::ipc_define::RequestMsg& request, int timeoutMs)
{
    toolbox::ipc_define::RequestMsg timed = request;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // The bus bounds a call given no time-out too: its caller gives up all the same.
    timed.setAnswerBy(now.count() + PostwayNameSpace::TZmqClientPrivate::callTimeoutMs(timeoutMs));
    return timed;
}

toolbox::ipc_define::ResponseMsg callAgent(
    const toolbox::ipc_define::RequestMsg& request, int timeoutMs, Reply* how)
{
    const toolbox::ipc_define::RequestMsg timed = answeredWithin(request, timeoutMs);
    std::string reply;
    // Exec contains every failure of the call; the empty reply then makes the response a failed one.
    PostwayNameSpace::Exec([&timeoutMs, &timed, &reply] { sendRequest(timeoutMs, timed, reply); });
    toolbox::ipc_define::ResponseMsg response { QString() };
    const Reply kind = readReply(reply, response);
    if (how)
        *how = kind;
    return response;
}

Reply readReply(const std::string& text, toolbox::ipc_define::ResponseMsg& response)
{
    const QString reply = common::get_qstring(text);
    if (response.fromString(reply))
        return response.notRun() ? Reply::None : Reply::Response;
    return isRefusal(reply) ? Reply::Refusal : Reply::None;
}

IpcClientContext::IpcClientContext(int port, int timeoutMs)
    : transport_(std::make_shared<PostwayNameSpace::TZmqClientPrivate>(port, kClientKind))
    , protocol_(std::make_shared<apache::thrift::protocol::TBinaryProtocol>(transport_))
{
    // A call made while the agent is starting finds it also when it stores other ports meanwhile.
    transport_->FollowPort([] { return toolbox::Config::get()->clientSendPort(); });
    transport_->open();
    transport_->SetTimeout(timeoutMs);
    client_ = std::make_unique<ThriftHandler::ServiceClient>(protocol_);
}

IpcClientContext::~IpcClientContext()
{
    transport_->close();
}

void sendRequest(int timeoutMs, const toolbox::ipc_define::RequestMsg& request, std::string& reply)
{
    IpcClientContext context(toolbox::Config::get()->clientSendPort(), timeoutMs);
    const QString text = request.toString();
    const bool logged = isLogged(request);
    if (logged)
        toolbox::log::NormalLog(QStringLiteral("message"), kLogSource, __LINE__)
            << requestLogCopy(request.functionName(), text);
    // Filled by Thrift as it reads; handed out only once the whole reply arrived.
    std::string received;
    context.client().requeset(received, text.toStdString());
    if (logged) {
        toolbox::log::NormalLog(QStringLiteral("message"), kLogSource, __LINE__) << QStringLiteral(
            "response: ") << replyLogCopy(request.functionName(), common::get_qstring(received));
    }
    reply = std::move(received);
}

} // namespace agentcall
