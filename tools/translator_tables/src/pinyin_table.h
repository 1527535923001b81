#pragma once

#include "unihan_field.h"

#include <string>
#include <vector>

namespace translator_tables {

// A pinyin reading with tone marks ("zhōng", "lǜ") in plain letters with the tone as a final digit
// ("zhong1", "lv4"; 5 for the neutral tone; ü is written v). Empty when the reading holds a character
// that has no plain spelling.
std::string numberedPinyin(const std::string& reading);

// "data/unicode_pinyin.dat": one line per character of the Basic Multilingual Plane with a kMandarin
// reading, "4E2D zhong1", from its first (most common) reading. The translator reads 16-bit codes, so
// characters beyond the plane would land on the wrong ones and are left out.
std::string pinyinTable(const std::vector<UnihanEntry>& mandarinReadings);

} // namespace translator_tables
