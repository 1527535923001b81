#include "message_configuration.h"

#include <climits>

namespace PostwayNameSpace {

std::shared_ptr<apache::thrift::TConfiguration> messageConfiguration()
{
    // A copy: make_shared takes its arguments by reference, and Thrift declares the constant without
    // defining it, so a reference to it finds nothing to bind to once the compiler does not fold it away.
    const int recursionDepth = apache::thrift::TConfiguration::DEFAULT_RECURSION_DEPTH;
    return std::make_shared<apache::thrift::TConfiguration>(INT_MAX, INT_MAX, recursionDepth);
}

} // namespace PostwayNameSpace
