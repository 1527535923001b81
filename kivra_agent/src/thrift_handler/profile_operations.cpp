#include "thrift_handler/operation_groups.h"
#include "thrift_handler/operation_table.h"

namespace ThriftHandler {

// The operations of profiles, user settings, window placement and environment values.
void registerProfileOperations(OperationTable& /*table*/) { }

} // namespace ThriftHandler
