/*
 * Scans Unihan text line by line and keeps the lines whose second tab-separated column equals the
 * field. The first column is parsed as a U+ code point and everything after the second tab becomes
 * the value. Lines without two tabs, such as comments and blanks, are dropped, and so are lines
 * whose code point does not parse.
 */
#include "unihan_field.h"

#include <sstream>

namespace translator_tables {

char32_t unihanCodePoint(const std::string& text)
{
    // Needs at least one character after "U+".
    if (text.size() < 3 || text.compare(0, 2, "U+") != 0)
        return 0;
    size_t used = 0;
    try {
        // stoul throws when there are no digits or the value overflows. Checking `used` rejects
        // trailing text, so "U+4E2Dx" gives 0.
        const unsigned long value = std::stoul(text.substr(2), &used, 16);
        // 0 doubles as the failure value, so "U+0000" is treated as a failure as well.
        return used == text.size() - 2 ? static_cast<char32_t>(value) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

std::vector<UnihanEntry> unihanField(const std::string& text, const std::string& field)
{
    std::vector<UnihanEntry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t firstTab = line.find('\t');
        if (firstTab == std::string::npos)
            continue;
        const size_t secondTab = line.find('\t', firstTab + 1);
        // The comparison covers exactly the span between the tabs, so "kMandarin" does not match a
        // longer field name that begins with it.
        if (secondTab == std::string::npos
            || line.compare(firstTab + 1, secondTab - firstTab - 1, field) != 0)
            continue;
        const char32_t codePoint = unihanCodePoint(line.substr(0, firstTab));
        if (codePoint != 0)
            entries.push_back({ codePoint, line.substr(secondTab + 1) });
    }
    return entries;
}

} // namespace translator_tables
