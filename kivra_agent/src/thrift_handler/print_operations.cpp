#include "thrift_handler/operation_groups.h"
#include "thrift_handler/operation_table.h"

namespace ThriftHandler {

// The operations of printing.
void registerPrintOperations(OperationTable& /*table*/) { }

} // namespace ThriftHandler
