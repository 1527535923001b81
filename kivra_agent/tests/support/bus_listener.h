#pragma once

#include <postway/bus_authentication.h>
#include <postway/postway.h>
#include <testsupport/hang_bound.h>
#include <toolbox/config.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <zmq.hpp>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace agent_test {

// Stands in for the agent's broker on the server-send port, where every notice the agent publishes goes:
// a PULL socket on 127.0.0.1 with a free port, which the port table is pointed at, and which, like the
// broker's, lets in only senders holding the bus keys. Its bus context is the process's for good: the
// context's authentication handler runs until the context ends.
class BusListener
{
public:
    BusListener()
        : socket_(context(), zmq::socket_type::pull)
    {
        PostwayNameSpace::Postway::Init(&context());
        socket_.set(zmq::sockopt::linger, 0);
        if (!PostwayNameSpace::GuardBusServer(context(), socket_))
            ADD_FAILURE() << "no bus keys to guard the listener with";
        socket_.bind("tcp://127.0.0.1:*");
        const std::string endpoint = socket_.get(zmq::sockopt::last_endpoint);
        toolbox::Config::get()->setServerSendPort(std::stoi(endpoint.substr(endpoint.rfind(':') + 1)));
    }
    ~BusListener() { socket_.close(); }
    BusListener(const BusListener&) = delete;
    BusListener& operator=(const BusListener&) = delete;

    // The next message: its target and its payload; an empty target when none came within the time.
    std::pair<std::string, QJsonObject> next(int timeoutMs = testsupport::kHangBoundMs)
    {
        socket_.set(zmq::sockopt::rcvtimeo, timeoutMs);
        std::vector<std::string> frames;
        zmq::message_t frame;
        while (socket_.recv(frame)) {
            frames.push_back(frame.to_string());
            if (!frame.more())
                break;
        }
        if (frames.size() != 2)
            return {};
        return { frames[0], QJsonDocument::fromJson(QByteArray::fromStdString(frames[1])).object() };
    }

private:
    static zmq::context_t& context()
    {
        static zmq::context_t busContext(1);
        return busContext;
    }

    zmq::socket_t socket_;
};

} // namespace agent_test
