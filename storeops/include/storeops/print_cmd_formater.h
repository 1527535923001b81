#pragma once

#include "toolbox/utility_structs/printer_info.h"
#include "toolbox/utility_structs/summary_print_settings.h"
#include "toolbox/utility_structs/utility_enum.h"

#include <QByteArray>
#include <QString>

// Receipts for the agent's print requests: the restaurant and order (or summary) JSON texts and the
// printer's settings become the ESC/POS bytes to queue. Both return an empty array for any failure
// (text that is not a JSON object, an unknown order type, an input the receipt cannot be made of, a
// bad width or style) and also when the settings ask for no copies; neither throws. A restaurant,
// order or summary text of more than 1 MiB in UTF-8 is refused before anything is formatted, with an
// error entry in the log that says so.
// Called on the agent's request thread; the calls share no state.
namespace storeops::print_cmd_formater {

QByteArray formatOrder(const QString& restaurantJson, const QString& orderJson,
    toolbox::utility_enum::OrderType type, const toolbox::utility_structs::SummaryPrintSettings& settings);

// A summary always prints one copy, whatever the printer's copy counts.
QByteArray formatSummary(const QString& restaurantJson, const QString& summaryJson,
    const toolbox::utility_structs::PrinterInfo& printer);

} // namespace storeops::print_cmd_formater
