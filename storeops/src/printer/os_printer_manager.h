#pragma once

#include "toolbox/utility_structs/printer_info.h"

#include <QList>

namespace storeops {

// The spooler's printer queues as printer records.
class OsPrinterManager
{
public:
    OsPrinterManager() = delete;

    // The CUPS queues that print by a local or network port, by ascending name (one record a name);
    // empty when CUPS cannot be asked, and then `listed`, when given, is set false. Blocks on CUPS.
    static QList<toolbox::utility_structs::PrinterInfo> availableOSPrinterList(bool* listed = nullptr);
};

} // namespace storeops
