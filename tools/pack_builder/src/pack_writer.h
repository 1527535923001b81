#pragma once

#include <string>
#include <vector>

namespace pack_builder {

struct PackEntry
{
    std::string name; // the name inside the pack, with forward slashes ("data/gb2312.dat")
    std::string file; // the file on disk that becomes the entry
};

// Writes a new zip pack holding exactly these entries, replacing any earlier pack at that path only
// once the new one is complete. False with a message in `error` when a file or the pack fails.
bool writePack(const std::string& packPath, const std::vector<PackEntry>& entries, std::string& error);

} // namespace pack_builder
