/*
 * Writes a table to "<path>.tmp" and renames it over the target, so the target only changes to a
 * complete file.
 */
#include "table_file.h"

#include <cstdio>
#include <fstream>

namespace translator_tables {

bool writeTableFile(const std::string& path, const std::string& content)
{
    const std::string temporaryPath = path + ".tmp";
    {
        std::ofstream file(temporaryPath, std::ios::binary | std::ios::trunc);
        file << content;
        file.close();
        // Checked after close so that a failed flush also counts. The partial temporary file is
        // then removed.
        if (!file) {
            std::remove(temporaryPath.c_str());
            return false;
        }
    }
    // If the rename fails, the temporary file stays behind and false is returned.
    return std::rename(temporaryPath.c_str(), path.c_str()) == 0;
}

} // namespace translator_tables
