#pragma once

#include <QString>

#include <functional>

namespace hostos::print {

// The warnings of the print paths that a receipt answered not printed may print all the same: each goes
// to the standard error, and to the sink a program with a log of its own sets, so that the log keeps them
// too. Any thread.
using PrintWarningSink = std::function<void(const QString& warning)>;

// Replaces the sink; an empty one writes the warnings to the standard error only. Set it before printing
// starts and leave it for the rest of the process: warnings may come from the print threads at any time.
void setPrintWarningSink(PrintWarningSink sink);

// Writes the warning to the standard error and to the sink.
void printWarning(const QString& warning);

} // namespace hostos::print
