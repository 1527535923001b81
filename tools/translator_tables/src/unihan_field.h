#pragma once

#include <string>
#include <vector>

namespace translator_tables {

struct UnihanEntry
{
    char32_t codePoint = 0;
    std::string value;
};

// The entries of one field ("kMandarin", "kSimplifiedVariant") of a Unihan data file, whose lines read
// "U+4E2D<TAB>field<TAB>value"; comments and other fields are passed over.
std::vector<UnihanEntry> unihanField(const std::string& text, const std::string& field);

// "U+4E2D" gives 0x4E2D; anything else gives 0.
char32_t unihanCodePoint(const std::string& text);

} // namespace translator_tables
