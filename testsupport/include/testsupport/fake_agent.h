#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace PostwayNameSpace {
class ServerToClients;
class TZmqServer;
} // namespace PostwayNameSpace

namespace testsupport {

// The agent's side of the message bus for tests of its client programs: the real broker on
// kernel-chosen loopback ports and a Thrift server of the IPC service whose handler records every
// request and answers what the test scripted. It needs the process's bus context
// (PostwayNameSpace::Postway::Init) before start(). Where clients look for the agent is the test's
// business: it writes clientSendPort() into the port table itself.
//
// Threads: start(), stop() and the destructor on the test's thread; the setters and requests() from
// any thread, also while calls are being served (the server answers one request at a time on a thread
// of its own).
class FakeAgent
{
public:
    // One request as it arrived: the req_msg text, and its "id", "method" and "parameters" when the text
    // is a JSON object (else an empty id and method and no parameters).
    struct Request
    {
        std::string text;
        QString id;
        QString method;
        QJsonArray parameters;
    };
    // Computes the reply text (the ResponseMsg JSON or anything else) for one request.
    using Responder = std::function<std::string(const Request&)>;

    FakeAgent();
    // Stops.
    ~FakeAgent();
    FakeAgent(const FakeAgent&) = delete;
    FakeAgent& operator=(const FakeAgent&) = delete;

    // Starts the broker and the server; false when there is no bus context, the broker cannot bind,
    // or it was started before (a stopped agent stays stopped: make a new one). The broker binds the
    // ports given (as the agent prefers the ones of the port table; a taken one is replaced as the bus
    // does), 0 for a kernel-chosen one.
    bool start(
        int serverRecvPort = 0, int clientSendPort = 0, int serverSendPort = 0, int clientRecvPort = 0);
    // Stops serving and closes the broker's sockets; later calls fail as with no agent. Idempotent.
    void stop();
    // Before start(): the requests that name one of these methods are served on a second thread, one at a
    // time, as the agent serves its slow reads, so that a slow responder of theirs holds up no other call.
    void serveApart(const QStringList& methods);

    // The broker's ports (StartUpCS's names), -1 before start(); after stop() still the ones it had.
    int clientSendPort() const;
    int clientRecvPort() const;
    int serverSendPort() const;
    int serverRecvPort() const;

    // The answer to every later request of that method: exactly this text (also an empty one, or one
    // that is not JSON).
    void setAnswer(const QString& method, const std::string& replyText);
    // The answer to every later request of that method: a reply in the agent's form, carrying the
    // request's id, the success flag and, when successful, these results (else the error "failed").
    void setReply(const QString& method, bool success, const QJsonArray& results = {});
    // The answer to every later request of that method: the agent's reply to a request it did not run, as
    // its caller had given up by the time it was taken.
    void setNotRun(const QString& method);
    // Answers the requests of that method through the callback.
    void setResponder(const QString& method, Responder responder);
    // Answers the requests of every method that has nothing scripted; without it they get the empty
    // text, as the agent answers a request it cannot read.
    void setDefaultResponder(Responder responder);

    // The requests received so far, in order of arrival; of one method only with the second form.
    std::vector<Request> requests() const;
    std::vector<Request> requests(const QString& method) const;
    void clearRequests();

    // A reply text in the agent's form for the request id.
    static std::string replyText(const QString& requestId, bool success, const QJsonArray& results = {});

private:
    class Handler;

    std::string answer(const std::string& requestText);

    mutable std::mutex mutex_; // guards responders_, defaultResponder_ and requests_
    std::map<QString, Responder> responders_;
    Responder defaultResponder_;
    std::vector<Request> requests_;
    QStringList servedApart_;

    struct Ports
    {
        int clientSend = -1;
        int clientRecv = -1;
        int serverSend = -1;
        int serverRecv = -1;
    };
    bool started_ = false;
    Ports ports_;
    std::unique_ptr<PostwayNameSpace::ServerToClients> broker_;
    std::unique_ptr<PostwayNameSpace::TZmqServer> server_;
    std::thread serving_;
};

} // namespace testsupport
