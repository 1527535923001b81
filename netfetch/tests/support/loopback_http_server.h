#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 with a free port, serving on its own threads so that the
// blocking client under test can run on the test's thread. One request per connection. A fixed port is
// only for runs in a private network namespace, where no other program can hold it.
class LoopbackHttpServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    struct Response
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool honourRange = true; // answer "Range: bytes=N-" with 206, as servers that resume do
        bool stall = false; // send the headers and half the body, then nothing until the peer leaves
        bool endless = false; // send the body over and over until the peer leaves, without a length
        int pauseMs = 0; // with endless: the pause before each send, so that the bytes trickle
        qint64 announcedLength = -1; // the Content-Length sent when not -1, whatever the body's size
    };

    using Handler = std::function<Response(const Request&)>;

    explicit LoopbackHttpServer(quint16 fixedPort = 0);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool isListening() const { return listener >= 0; }
    QString url(const QString& path) const;

    void setHandler(const QByteArray& path, Handler handler);
    void setResponse(const QByteArray& path, const Response& response);
    std::vector<Request> requests() const;

private:
    void acceptLoop();
    void serve(int client);
    bool readRequest(int client, Request& request);
    Response respond(const Request& request);
    void send(int client, const Request& request, const Response& response);
    bool waitReadable(int fd) const;

    int listener = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    quint16 port = 0;
    std::atomic<bool> stopping { false };
    mutable std::mutex mutex;
    QMap<QByteArray, Handler> handlers;
    std::vector<Request> received;
    std::vector<std::thread> connections;
    std::thread acceptor;
};
