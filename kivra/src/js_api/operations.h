#pragma once

#include "js_api/api_table.h"

#include <toolbox/js/js_dictionary_value.h>
#include <toolbox/utility_structs/global_print_settings.h>
#include <toolbox/utility_structs/printer_settings.h>
#include <toolbox/utility_structs/profile_info.h>

// The operations of the pages' API by family, and the readers they share. JavaScript API thread.
namespace js_api {

void addPrintOperations(QMap<QString, ApiHandler>& table);
void addPrinterOperations(QMap<QString, ApiHandler>& table);
void addProfileOperations(QMap<QString, ApiHandler>& table);
void addSystemOperations(QMap<QString, ApiHandler>& table);
void addBrowserOperations(QMap<QString, ApiHandler>& table);

// "printerId" as a whole number (a page's 2.0 counts as 2); -1 when absent, fractional, out of range
// or of another type.
int printerIdArgument(const toolbox::JsRequestJson& request);

// Shared body of the three order operations: false, with the error in the reply, when an argument is
// missing; else the reply holds the agent's acceptance.
bool printOrderOfType(toolbox::JsResponseJson& reply, const JsCall& call, const QString& restaurantKey,
    const QString& orderKey, int orderType);

toolbox::utility_structs::PrinterSettings toPrinterSettings(const toolbox::JsDictionaryRef& dictionary);
toolbox::utility_structs::GlobalPrintSettings toGlobalPrintSettings(
    const toolbox::JsDictionaryRef& dictionary);
toolbox::utility_structs::ProfileInfo toProfileInfo(const toolbox::JsDictionaryRef& dictionary);

} // namespace js_api
