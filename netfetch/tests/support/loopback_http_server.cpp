/*
 * Serves HTTP/1.1 on the loopback interface for tests. The constructor binds a port and starts an
 * accept thread. Each connection gets its own thread, which reads one request, records it, answers
 * through the handler registered for its path and closes the connection. A wake pipe lets the
 * destructor break every wait and join all threads. Handlers and recorded requests share one
 * mutex. Responses can honour open-ended byte ranges, announce a false length, repeat without end
 * or stall halfway.
 */
#include "loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

// Codes not listed here, such as 203 and 302, get a generic phrase.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool sendAll(int fd, const QByteArray& data)
{
    qint64 sent = 0;
    while (sent < data.size()) {
        const ssize_t n
            = ::send(fd, data.constData() + sent, static_cast<size_t>(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(quint16 fixedPort)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return;
    wakeRead = pipeFds[0];
    wakeWrite = pipeFds[1];
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // With fixedPort 0 the system picks a free port, and getsockname reads back the one it chose.
    address.sin_port = htons(fixedPort);
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(fd, 16) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    listener = fd;
    port = ntohs(address.sin_port);
    acceptor = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // stopping is set before the wake byte, so every loop that the pipe wakes sees it; endless
    // senders also check it between chunks.
    stopping = true;
    if (wakeWrite >= 0)
        (void)!::write(wakeWrite, "x", 1);
    if (acceptor.joinable())
        acceptor.join();
    // Connection threads are joined after the acceptor, since only the acceptor adds to
    // connections.
    for (std::thread& connection : connections)
        connection.join();
    for (int fd : { listener, wakeRead, wakeWrite })
        if (fd >= 0)
            ::close(fd);
}

QString LoopbackHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

void LoopbackHttpServer::setHandler(const QByteArray& path, Handler handler)
{
    std::lock_guard<std::mutex> lock(mutex);
    handlers[path] = std::move(handler);
}

void LoopbackHttpServer::setResponse(const QByteArray& path, const Response& response)
{
    // The response is captured by copy, so the caller may change it and register it again under
    // another path.
    setHandler(path, [response](const Request&) { return response; });
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return received;
}

bool LoopbackHttpServer::waitReadable(int fd) const
{
    // The wake byte is never read, so once written the pipe stays readable and every current or
    // later waiter returns false.
    pollfd fds[2] = { { fd, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };
    while (!stopping) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[1].revents != 0)
            return false;
        if (fds[0].revents != 0)
            return true;
    }
    return false;
}

void LoopbackHttpServer::acceptLoop()
{
    while (waitReadable(listener)) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        connections.emplace_back([this, client] { serve(client); });
    }
}

void LoopbackHttpServer::serve(int client)
{
    Request request;
    // A request that cannot be read gets no answer and is not recorded.
    if (readRequest(client, request)) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(request);
        }
        send(client, request, respond(request));
    }
    ::close(client);
}

bool LoopbackHttpServer::readRequest(int client, Request& request)
{
    QByteArray data;
    int headEnd = -1;
    char buffer[4096];
    while (headEnd < 0) {
        if (!waitReadable(client))
            return false;
        const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<int>(n));
        // Reads until the blank line that ends the head; any bytes past it are the start of the
        // body.
        headEnd = data.indexOf("\r\n\r\n");
    }
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() < 2)
        return false;
    request.method = requestLine[0];
    request.path = requestLine[1];
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(
                lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    if (request.headers.value("expect").toLower() == "100-continue")
        sendAll(client, "HTTP/1.1 100 Continue\r\n\r\n");
    request.body = data.mid(headEnd + 4);
    // Without Content-Length, only the bytes already read with the head form the body.
    const int expected = request.headers.value("content-length", "0").toInt();
    while (request.body.size() < expected) {
        if (!waitReadable(client))
            return false;
        const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        request.body.append(buffer, static_cast<int>(n));
    }
    return true;
}

LoopbackHttpServer::Response LoopbackHttpServer::respond(const Request& request)
{
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The query string is dropped, so /file?x=1 uses the handler of /file.
        handler = handlers.value(request.path.split('?').first());
    }
    if (!handler) {
        Response missing;
        missing.status = 404;
        missing.body = "no such page";
        return missing;
    }
    Response response = handler(request);
    const QByteArray range = request.headers.value("range");
    if (response.status == 200 && response.honourRange && range.startsWith("bytes=") && range.endsWith('-')) {
        // Example: bytes=10- on a 36-byte body gives from 10, status 206, Content-Range bytes
        // 10-35/36 and 26 body bytes.
        const int from = range.mid(6, range.size() - 7).toInt();
        const int total = response.body.size();
        if (from >= total) {
            response.status = 416;
            response.headers.append({ "Content-Range", "bytes */" + QByteArray::number(total) });
            response.body.clear();
        } else {
            response.status = 206;
            response.headers.append({ "Content-Range",
                "bytes " + QByteArray::number(from) + '-' + QByteArray::number(total - 1) + '/'
                    + QByteArray::number(total) });
            response.body = response.body.mid(from);
        }
    }
    return response;
}

void LoopbackHttpServer::send(int client, const Request& request, const Response& response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status)
        + "\r\nConnection: close\r\n";
    // announcedLength, when set, replaces the real size in Content-Length.
    const qint64 length = response.announcedLength >= 0 ? response.announcedLength : response.body.size();
    // An endless body with no announced length gets no Content-Length; with Connection: close the
    // client reads until the socket closes.
    if (!response.endless || response.announcedLength >= 0)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    for (const auto& header : response.headers)
        head += header.first + ": " + header.second + "\r\n";
    head += "\r\n";
    if (!sendAll(client, head) || request.method == "HEAD")
        return;
    if (response.endless) {
        while (!stopping) {
            // Repeats the body until a send fails or the server stops.
            if (response.pauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(response.pauseMs));
            if (!sendAll(client, response.body))
                return;
        }
        return;
    }
    if (!response.stall) {
        sendAll(client, response.body);
        return;
    }
    // Sends half the body, then reads until the client closes or the server stops, so no further
    // bytes ever arrive.
    sendAll(client, response.body.left(response.body.size() / 2));
    char ignored[256];
    while (waitReadable(client) && ::recv(client, ignored, sizeof(ignored), 0) > 0) { }
}
