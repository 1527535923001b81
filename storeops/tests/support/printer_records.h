/*
 * Builds printer records for tests and turns printer lists into short text, so that a failed list
 * comparison shows ids and names. makePrinter sets each field it takes from its arguments; a
 * printer is connected unless told otherwise, and its model is empty unless one is given.
 */
#pragma once

#include "toolbox/utility_structs/printer_info.h"

#include <QList>

namespace storeops_test {

inline toolbox::utility_structs::PrinterInfo makePrinter(int id, const QString& name,
    toolbox::utility_enum::PrinterType type, bool connected = true, const QString& model = QString())
{
    toolbox::utility_structs::PrinterInfo printer;
    printer.setID(id);
    printer.setName(name);
    printer.setType(type);
    printer.setConnected(connected);
    printer.setModel(model);
    return printer;
}

// "id name" for each printer, to compare lists at a glance.
inline QStringList idsAndNames(const QList<toolbox::utility_structs::PrinterInfo>& printers)
{
    QStringList texts;
    for (const toolbox::utility_structs::PrinterInfo& printer : printers)
        texts.append(QStringLiteral("%1 %2").arg(printer.id()).arg(printer.name()));
    return texts;
}

} // namespace storeops_test
