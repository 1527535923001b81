#include "thrift_handler/operation_groups.h"
#include "thrift_handler/operation_table.h"

namespace ThriftHandler {

// The operations of printers and print settings.
void registerPrinterOperations(OperationTable& /*table*/) { }

} // namespace ThriftHandler
