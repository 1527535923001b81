#pragma once

#include <string>
#include <vector>

namespace hostos::platform {

// The A records of an answer to a type-A query for host, as dotted texts in answer order, asked of
// the given servers ("a.b.c.d" or "a.b.c.d:port"; an empty list means the system's servers).
// Records of other types (an alias chain) are skipped. Thread-safe: each call has its own resolver.
std::vector<std::string> queryARecords(const std::string& host, const std::vector<std::string>& servers);

} // namespace hostos::platform
