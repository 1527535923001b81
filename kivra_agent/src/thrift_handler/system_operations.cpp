#include "thrift_handler/operation_groups.h"
#include "thrift_handler/operation_table.h"

namespace ThriftHandler {

// The operations of system, folders, resources, clipboard and addresses.
void registerSystemOperations(OperationTable& /*table*/) { }

} // namespace ThriftHandler
