/*
 * Reads and writes the print copy counts as JSON, with both directions driven by the same field
 * table so the keys match.
 */
#include "toolbox/utility_structs/print_copies.h"

namespace toolbox::utility_structs {

PrintCopies PrintCopies::fromJson(const QString& text)
{
    return recordFromJson<PrintCopies>(text, printCopiesFields);
}

QString PrintCopies::toJson() const
{
    return recordToJson(*this, printCopiesFields);
}

} // namespace toolbox::utility_structs
