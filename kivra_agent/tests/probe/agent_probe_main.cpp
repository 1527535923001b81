// A program of the user beside the agent in the agent's tests:
//   hold-profile <id>  takes the profile's lock as a main program does at its start, says "held" or
//                      "refused" and keeps the lock until its standard input ends or it is killed;
//   call               one agent call as the client programs make it (the port table's port, the bus keys
//                      of its own runtime folder), says "answered" or "no answer".
#include "support/bus_call.h"

#include <postway/postway.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/request_msg.h>
#include <toolbox/process.h>

#include <zmq.hpp>

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "hold-profile" && argc > 2) {
        std::cout << (toolbox::process::createKivraProfileMutex(std::stoll(argv[2])) ? "held" : "refused")
                  << std::endl;
        std::string ignored;
        while (std::getline(std::cin, ignored)) { }
        return 0;
    }
    if (command == "call") {
        zmq::context_t context(1, 16);
        PostwayNameSpace::Postway::Init(&context);
        const std::string request
            = toolbox::ipc_define::RequestMsg(QStringLiteral("noSuchOperation")).toStdString();
        const bool answered
            = agent_test::callAgent(toolbox::Config::get()->clientSendPort(), request, 5000).has_value();
        std::cout << (answered ? "answered" : "no answer") << std::endl;
        PostwayNameSpace::Postway::Init(nullptr);
        return 0;
    }
    std::cerr << "usage: agent_test_probe hold-profile <id> | call\n";
    return 64;
}
