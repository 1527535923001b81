#pragma once

#include "js_api/api_table.h"

#include <toolbox/js/js_dictionary_value.h>
#include <toolbox/utility_structs/global_print_settings.h>
#include <toolbox/utility_structs/printer_settings.h>
#include <toolbox/utility_structs/profile_info.h>

#include <optional>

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

// The failure the page hears for a call the agent did not answer: it never hears a value made up in its
// place, which a page that saves what it read would store.
void setAgentFailure(toolbox::JsResponseJson& reply);

// True when the agent answered; else the reply holds the failure.
template <class T> bool agentAnswered(toolbox::JsResponseJson& reply, const std::optional<T>& answer)
{
    if (!answer)
        setAgentFailure(reply);
    return answer.has_value();
}

// The agent's flag as the result, or the failure.
inline void setFlagResult(toolbox::JsResponseJson& reply, const std::optional<bool>& answer)
{
    if (agentAnswered(reply, answer))
        reply.setResult(*answer);
}

// Shared body of the three order operations: false, with the error in the reply, when an argument is
// missing; else the reply holds the agent's acceptance, or the failure when it did not answer.
bool printOrderOfType(toolbox::JsResponseJson& reply, const JsCall& call, const QString& restaurantKey,
    const QString& orderKey, int orderType);

toolbox::utility_structs::PrinterSettings toPrinterSettings(const toolbox::JsDictionaryRef& dictionary);
toolbox::utility_structs::GlobalPrintSettings toGlobalPrintSettings(
    const toolbox::JsDictionaryRef& dictionary);
toolbox::utility_structs::ProfileInfo toProfileInfo(const toolbox::JsDictionaryRef& dictionary);

} // namespace js_api
