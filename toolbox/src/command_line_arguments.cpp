/*
 * Keeps every argv entry, the program name included, as text, so hasSwitch finds a switch only by
 * exact, case-sensitive match.
 */
#include "toolbox/command_line_arguments.h"

#include <common/qstring_conversion.h>

namespace toolbox {

CommandLineArguments::CommandLineArguments(int argc, const char* const* argv)
{
    for (int i = 0; i < argc; ++i)
        arguments_ << common::get_qstring(argv[i]);
}

bool CommandLineArguments::hasSwitch(const QString& text) const
{
    return arguments_.contains(text, Qt::CaseSensitive);
}

} // namespace toolbox
