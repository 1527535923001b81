#pragma once

#include <zmq.hpp>

#include <string>
#include <vector>

// The agent's end of the server-send port: a PULL socket on 127.0.0.1 with a free port that the
// port table points at, on the process's bus context (made and handed to the bus on first use), guarded
// by the bus keys as the broker's port is.
class BusListener
{
public:
    BusListener();

    int port() const { return port_; }
    // The frames of the next message; empty when none came within `timeoutMs`.
    std::vector<std::string> next(int timeoutMs = 10000);

private:
    zmq::socket_t socket_;
    int port_ = -1;
};
