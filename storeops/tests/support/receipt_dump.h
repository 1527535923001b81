#pragma once

#include <string>

// A readable listing of receipt bytes for failure messages: one row per command or text run, each
// with its offset ("0012  ESC ! 0x08", "0015  text \"#7\"").
std::string receiptDump(const std::string& bytes);

// The listing of both, with the offset of the first differing byte.
std::string receiptMismatch(const std::string& expected, const std::string& actual);
