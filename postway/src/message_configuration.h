#pragma once

#include <thrift/TConfiguration.h>

#include <memory>

namespace PostwayNameSpace {

// Thrift caps a message at 100 MB by default; a Base64 resource can be larger, and a ZeroMQ frame already
// delimits each message, so the bus allows the largest size Thrift can count.
std::shared_ptr<apache::thrift::TConfiguration> messageConfiguration();

} // namespace PostwayNameSpace
