/*
 * Turns kSimplifiedVariant entries into UTF-8 lines, each a traditional character followed by its
 * first simplified variant. Only pairs whose two code points differ and both fit in 16 bits are
 * written.
 */
#include "simplified_table.h"

#include "utf8.h"

namespace translator_tables {

std::string simplifiedTable(const std::vector<UnihanEntry>& simplifiedVariants)
{
    std::string table;
    for (const UnihanEntry& entry : simplifiedVariants) {
        // Only the first variant counts. One that does not parse comes back as 0 and is skipped.
        const char32_t simplified = unihanCodePoint(entry.value.substr(0, entry.value.find(' ')));
        if (simplified == 0 || simplified == entry.codePoint || simplified > 0xFFFF
            || entry.codePoint > 0xFFFF)
            continue;
        table += encodeUtf8(entry.codePoint) + encodeUtf8(simplified) + '\n';
    }
    return table;
}

} // namespace translator_tables
