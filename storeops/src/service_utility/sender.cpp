#include "storeops/sender.h"

#include <postway/postway.h>
#include <postway/sender.h>
#include <toolbox/config.h>

#include <exception>

namespace storeops {

namespace {

constexpr int kPushSocket = 8;
constexpr long kWaitForRoom = -1;

} // namespace

Sender::Sender()
    : Sender(toolbox::Config::get()->serverSendPort())
{
}

Sender::Sender(int serverSendPort)
{
    // Print completions publish from their own threads, also while the agent ends its bus: the hold keeps
    // the context from being destroyed while the socket is made. The socket made lives on its own after
    // that: destroying the context ends its send at once.
    const PostwayNameSpace::Postway::ContextHold bus;
    auto sender = std::make_unique<PostwayNameSpace::Sender>(
        bus.context(), kPushSocket, serverSendPort, std::wstring());
    if (sender->isValid())
        busSender_ = std::move(sender);
}

Sender::~Sender() = default;

bool Sender::sendData(const std::string& target, const std::string& payload)
{
    if (!busSender_)
        return false;
    try {
        return busSender_->SendMsg(
            { target, payload }, kWaitForRoom, PostwayNameSpace::Sender::SentCallback());
    } catch (const std::exception&) {
        return false;
    }
}

bool Sender::sendData(int target, const std::string& payload)
{
    return sendData(std::to_string(target), payload);
}

bool Sender::publishData(const QString& target, const toolbox::ipc_define::PublishMsg& message)
{
    Sender sender;
    return sender.sendData(target.toStdString(), message.toStdString());
}

bool Sender::publishData(int target, const toolbox::ipc_define::PublishMsg& message)
{
    Sender sender;
    return sender.sendData(target, message.toStdString());
}

} // namespace storeops
