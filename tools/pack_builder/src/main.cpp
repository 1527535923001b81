/*
 * Parses the command line into pack entries and hands them to writePack. It exits with 2 on a
 * usage error, 1 when the pack cannot be written and 0 on success.
 */
#include "pack_writer.h"

#include <iostream>

// kivra_pack_builder <pack> <entry name>=<file> ...
// Builds a resource pack (a zip archive) from the given files.
int main(int argc, char** argv)
{
    // Only the pack path is required. With no entry arguments the loop adds nothing and an empty
    // pack is written.
    if (argc < 2) {
        std::cerr << "usage: kivra_pack_builder <pack> <entry name>=<file> ...\n";
        return 2;
    }
    std::vector<pack_builder::PackEntry> entries;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        const size_t separator = argument.find('=');
        // Rejects an empty name ("=a.txt"), a missing '=' and an empty file ("data/x="). Splitting
        // at the first '=' lets the file path itself contain '='.
        if (separator == 0 || separator == std::string::npos || separator + 1 == argument.size()) {
            std::cerr << "not an entry: " << argument << '\n';
            return 2;
        }
        entries.push_back({ argument.substr(0, separator), argument.substr(separator + 1) });
    }
    std::string error;
    if (!pack_builder::writePack(argv[1], entries, error)) {
        std::cerr << "cannot build the pack: " << error << '\n';
        return 1;
    }
    return 0;
}
