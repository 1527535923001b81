#pragma once

#include <ipc/Service.h>

#include <string>

namespace ThriftHandler {

// The agent's side of the IPC service: turns a request text into a call of its operation and the
// operation's reply into the reply text.
//
// Threads: made on the IPC server thread before serving begins; requeset runs on the thread that serves
// the processor and, for the operations served apart, at the same time on the server's second thread
// (tests call it from any thread).
class ServiceHandler : virtual public ServiceIf
{
public:
    // Enters every operation group into the process's operation table (entries already there with the same
    // names are replaced, so a second handler object changes nothing).
    ServiceHandler();
    ~ServiceHandler() override;

    // `_return` gets the reply's UTF-8 JSON text; it stays as passed when the request is not a JSON object
    // with non-empty "id" and "method". An unknown operation is answered with an empty id, success false
    // and "Function <name> not exist". Requests and replies of every operation but "heartBeat" are logged,
    // without login keys.
    void requeset(std::string& _return, const std::string& req_msg) override;
};

} // namespace ThriftHandler
