#pragma once

#include <zmq.hpp>

#include <functional>
#include <string>
#include <vector>

namespace PostwayNameSpace {

// Sends one message to the broker's server-send port: made for the message and dropped after it, on the
// sending thread. Its socket lingers about 1 s, so a message sent just before the sender goes still leaves
// once the connection is up, and destroying the context never waits longer than that.
class Sender
{
public:
    // Called with true when the message was handed to the socket.
    using SentCallback = std::function<void(bool sent)>;

    // type: the ZeroMQ socket type (ZMQ_PUSH, 8, towards the broker). The name is accepted for the callers'
    // sake and not used. Invalid (every SendMsg false) when the context is null, there are no bus keys or
    // the socket fails.
    Sender(zmq::context_t* context, int type, int port, const std::wstring& name);
    ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    bool isValid() const;

    // Sends the frames as one multipart message, [target name, payload] for a notice. timeoutMs bounds
    // the wait for room to send; -1 waits up to 30 s. False when nothing was sent.
    bool SendMsg(const std::vector<std::string>& frames, long timeoutMs, const SentCallback& callback);

private:
    zmq::socket_t socket_;
};

} // namespace PostwayNameSpace
