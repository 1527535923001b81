#include "message_configuration.h"

#include <climits>

namespace PostwayNameSpace {

std::shared_ptr<apache::thrift::TConfiguration> messageConfiguration()
{
    return std::make_shared<apache::thrift::TConfiguration>(
        INT_MAX, INT_MAX, apache::thrift::TConfiguration::DEFAULT_RECURSION_DEPTH);
}

} // namespace PostwayNameSpace
