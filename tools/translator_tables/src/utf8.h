#pragma once

#include <string>

namespace translator_tables {

// The code points of UTF-8 text; false at the first malformed sequence.
bool decodeUtf8(const std::string& text, std::u32string& codePoints);
std::string encodeUtf8(char32_t codePoint);

} // namespace translator_tables
