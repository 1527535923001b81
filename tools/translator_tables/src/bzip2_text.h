#pragma once

#include <string>

namespace translator_tables {

// The whole decompressed content of a bzip2 file; false when it cannot be opened or is damaged.
bool readBzip2Text(const std::string& path, std::string& text);

} // namespace translator_tables
