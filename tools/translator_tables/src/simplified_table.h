#pragma once

#include "unihan_field.h"

#include <string>
#include <vector>

namespace translator_tables {

// "data/traditional_simplified.dat": one line per traditional character, the character followed by its
// simplified form, in UTF-8. Each character's first kSimplifiedVariant is taken; a character whose
// first variant is itself (it is also a simplified character, such as 乾) keeps its form, and pairs
// beyond the Basic Multilingual Plane are left out, as the translator reads 16-bit codes.
std::string simplifiedTable(const std::vector<UnihanEntry>& simplifiedVariants);

} // namespace translator_tables
