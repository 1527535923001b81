#pragma once

#include <string>

namespace translator_tables {

// Writes the file whole through a temporary file beside it, so that an interrupted build leaves no
// half-written table that a later build would take as up to date.
bool writeTableFile(const std::string& path, const std::string& content);

} // namespace translator_tables
