/*
 * Builds the operation tables once, in function-local statics that are initialised on first use,
 * and holds the fixed name sets the dispatcher checks.
 */
#include "js_api/api_table.h"

#include "js_api/operations.h"

namespace js_api {

const QMap<QString, ApiHandler>& apiHandlerTable()
{
    static const QMap<QString, ApiHandler> table = [] {
        QMap<QString, ApiHandler> operations;
        // QMap::insert replaces an existing key, so a name added by two families keeps the later
        // family's operation.
        addPrintOperations(operations);
        addPrinterOperations(operations);
        addProfileOperations(operations);
        addSystemOperations(operations);
        return operations;
    }();
    return table;
}

const QMap<QString, ApiHandler>& browserApiHandlerTable()
{
    static const QMap<QString, ApiHandler> table = [] {
        QMap<QString, ApiHandler> operations;
        addBrowserOperations(operations);
        return operations;
    }();
    return table;
}

const QSet<QString>& asyncApiList()
{
    // Only printOrder waits for completion; printDineOrder and printPhoneOrder are answered when
    // the operation returns.
    static const QSet<QString> names { QStringLiteral("pc.print.printOrder") };
    return names;
}

const QSet<QString>& mainWindowNotifyApiList()
{
    static const QSet<QString> names { QStringLiteral("pc.print.setPrinterSettingsMode"),
        QStringLiteral("pc.print.enablePrinter"), QStringLiteral("pc.print.disablePrinter") };
    return names;
}

} // namespace js_api
