/*
 * Stands in for the agent in tests: start() brings up a Postway broker and a TZmqServer whose
 * Thrift processor hands each request's text to answer(). answer() records the request and replies
 * through the responder set for its method, else the default one, else with an empty string. The
 * scripting calls and answer() share responders and requests under mutex_. serveApart() must come
 * before start(), which reads it once, and stop() joins the serving thread before the server it
 * uses is freed.
 */
#include "testsupport/fake_agent.h"

#include <ipc/Service.h>
#include <postway/postway.h>
#include <postway/server_to_clients.h>
#include <postway/tzmq_server.h>
#include <toolbox/ipc_define/response_msg.h>
#include <toolbox/json_document.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <string_view>

namespace testsupport {

namespace {

// Text that is not a JSON object still yields a Request with its text but empty id, method and
// parameters, so it finds only a responder set for an empty method name, or the default.
FakeAgent::Request parseRequest(const std::string& text)
{
    FakeAgent::Request request;
    request.text = text;
    // Read as the agent reads a request.
    const QJsonDocument document = toolbox::JsonDocument::parse(QByteArray::fromStdString(text));
    if (document.isObject()) {
        request.id = document.object().value(QStringLiteral("id")).toString();
        request.method = document.object().value(QStringLiteral("method")).toString();
        request.parameters = document.object().value(QStringLiteral("parameters")).toArray();
    }
    return request;
}

} // namespace

// The generated processor's handler: hands every request to the agent object.
class FakeAgent::Handler : public ThriftHandler::ServiceIf
{
public:
    explicit Handler(FakeAgent& agent)
        : agent_(agent)
    {
    }
    void requeset(std::string& result, const std::string& request) override
    {
        result = agent_.answer(request);
    }

private:
    FakeAgent& agent_;
};

FakeAgent::FakeAgent() = default;

FakeAgent::~FakeAgent()
{
    stop();
}

bool FakeAgent::start(int serverRecvPort, int clientSendPort, int serverSendPort, int clientRecvPort)
{
    // started_ is never cleared, so an agent starts at most once, even after stop().
    if (started_)
        return false;
    broker_ = PostwayNameSpace::Postway::StartUpCS(
        serverRecvPort, clientSendPort, serverSendPort, clientRecvPort);
    if (!broker_)
        return false;
    started_ = true;
    // Taken from the broker rather than from the arguments, so the accessors report what the
    // broker reports.
    ports_ = { broker_->clientSendPort(), broker_->clientRecvPort(), broker_->serverSendPort(),
        broker_->serverRecvPort() };
    auto processor = std::make_shared<ThriftHandler::ServiceProcessor>(std::make_shared<Handler>(*this));
    server_ = std::make_unique<PostwayNameSpace::TZmqServer>(processor, ports_.serverSend, ports_.serverRecv);
    server_->SetAsyn(true);
    if (!servedApart_.isEmpty()) {
        // The method's name in the request's text is enough for a test's fake.
        server_->ProcessApart([methods = servedApart_](std::string_view request) {
            return std::any_of(methods.cbegin(), methods.cend(), [request](const QString& method) {
                return request.find(method.toStdString()) != std::string_view::npos;
            });
        });
    }
    // Given a raw pointer: server_ must outlive the thread, which stop() ensures by joining before
    // the reset.
    serving_ = std::thread([server = server_.get()] { server->serve(); });
    return true;
}

void FakeAgent::serveApart(const QStringList& methods)
{
    servedApart_ = methods;
}

void FakeAgent::stop()
{
    // A second stop() finds server_ empty and only resets a broker that is already empty.
    if (server_) {
        server_->stop();
        serving_.join();
        server_.reset();
    }
    // Ended at once: nothing waits for a reply through it any more.
    broker_.reset();
}

int FakeAgent::clientSendPort() const
{
    return ports_.clientSend;
}

int FakeAgent::clientRecvPort() const
{
    return ports_.clientRecv;
}

int FakeAgent::serverSendPort() const
{
    return ports_.serverSend;
}

int FakeAgent::serverRecvPort() const
{
    return ports_.serverRecv;
}

void FakeAgent::setAnswer(const QString& method, const std::string& replyText)
{
    setResponder(method, [replyText](const Request&) { return replyText; });
}

void FakeAgent::setReply(const QString& method, bool success, const QJsonArray& results)
{
    // Built per request, so each reply carries the id of the request it answers.
    setResponder(method,
        [success, results](const Request& request) { return replyText(request.id, success, results); });
}

void FakeAgent::setNotRun(const QString& method)
{
    setResponder(method, [](const Request& request) {
        toolbox::ipc_define::ResponseMsg reply(request.id);
        reply.setNotRun(true);
        reply.setErrMsg(QStringLiteral("not run"));
        return reply.toStdString();
    });
}

void FakeAgent::setResponder(const QString& method, Responder responder)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A later call for the same method replaces the earlier responder.
    responders_[method] = std::move(responder);
}

void FakeAgent::setDefaultResponder(Responder responder)
{
    std::lock_guard<std::mutex> lock(mutex_);
    defaultResponder_ = std::move(responder);
}

std::vector<FakeAgent::Request> FakeAgent::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<FakeAgent::Request> FakeAgent::requests(const QString& method) const
{
    std::vector<Request> found;
    // Filters a copy taken under the lock, so the matching runs without holding it.
    for (Request& request : requests()) {
        if (request.method == method)
            found.push_back(std::move(request));
    }
    return found;
}

void FakeAgent::clearRequests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

std::string FakeAgent::replyText(const QString& requestId, bool success, const QJsonArray& results)
{
    // For example, id "x" and failure give {"id":"x","success":false,"error":"failed"}; results
    // are written only on success.
    QJsonObject reply { { QStringLiteral("id"), requestId }, { QStringLiteral("success"), success } };
    if (success)
        reply.insert(QStringLiteral("results"), results);
    else
        reply.insert(QStringLiteral("error"), QStringLiteral("failed"));
    return QJsonDocument(reply).toJson().toStdString();
}

std::string FakeAgent::answer(const std::string& requestText)
{
    Request request = parseRequest(requestText);
    Responder responder;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before any reply, so a test sees the request even when no responder is set.
        requests_.push_back(request);
        const auto found = responders_.find(request.method);
        responder = found != responders_.end() ? found->second : defaultResponder_;
    }
    // Outside the lock, so that a responder may script or read the agent itself.
    return responder ? responder(request) : std::string();
}

} // namespace testsupport
