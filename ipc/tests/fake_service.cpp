/*
 * Matches the whole request text exactly, so "bad!" is answered with "reply:bad!".
 */
#include "fake_service.h"

#include <stdexcept>

namespace ipc_test {

void FakeService::requeset(std::string& result, const std::string& request)
{
    if (request == "bad")
        throw std::runtime_error("bad");
    if (request == "odd")
        throw 7;
    result = "reply:" + request;
}

} // namespace ipc_test
