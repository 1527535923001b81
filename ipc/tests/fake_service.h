#pragma once

#include <ipc/Service.h>

#include <string>

namespace ipc_test {

// Stands in for the agent's handler: "bad" throws std::runtime_error("bad"), "odd" throws a value that is no
// std::exception, anything else is answered with "reply:" and the request.
class FakeService : public ThriftHandler::ServiceIf
{
public:
    void requeset(std::string& result, const std::string& request) override;
};

} // namespace ipc_test
