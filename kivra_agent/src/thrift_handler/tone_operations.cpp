#include "thrift_handler/operation_groups.h"
#include "thrift_handler/operation_table.h"

namespace ThriftHandler {

// The operations of tones and page messages.
void registerToneOperations(OperationTable& /*table*/) { }

} // namespace ThriftHandler
