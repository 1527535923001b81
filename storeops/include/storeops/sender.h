#pragma once

#include <toolbox/ipc_define/publish_msg.h>

#include <QString>

#include <memory>
#include <string>

namespace PostwayNameSpace {
class Sender;
}

namespace storeops {

// Sends one notification to the client programs through the agent's bus relay: a message of two
// frames, the target (a profile id in decimal, or the launcher's bus name) and the payload. Each
// object owns one bus socket on the process's context; it belongs to the thread that made it.
class Sender
{
public:
    // Towards the port table's server-send port.
    Sender();
    explicit Sender(int serverSendPort);
    ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // False without a bus socket, or when the bus did not take the message.
    bool sendData(const std::string& target, const std::string& payload);
    bool sendData(int target, const std::string& payload);

    // One fresh sender for this one message. Any thread.
    static bool publishData(const QString& target, const toolbox::ipc_define::PublishMsg& message);
    static bool publishData(int target, const toolbox::ipc_define::PublishMsg& message);

private:
    std::unique_ptr<PostwayNameSpace::Sender> busSender_;
};

} // namespace storeops
