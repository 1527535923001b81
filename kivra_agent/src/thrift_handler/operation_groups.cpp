/*
 * Fills the operation table by running each group's registration function once, in the order of
 * the static list.
 */
#include "thrift_handler/operation_groups.h"

namespace ThriftHandler {

void registerAllOperations(OperationTable& table)
{
    using Registration = void (*)(OperationTable&);
    static const Registration groups[] = {
        registerProfileOperations,
        registerSystemOperations,
        registerPrinterOperations,
        registerPrintOperations,
        registerToneOperations,
    };
    for (const Registration group : groups)
        group(table);
}

} // namespace ThriftHandler
