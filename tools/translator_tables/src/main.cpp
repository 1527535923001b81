/*
 * Reads the Unihan readings and variants files, builds the GB2312, pinyin and
 * traditional-to-simplified tables, and writes each one into the output folder. A failed read or
 * an empty table exits with 1 before any file is written; usage errors exit with 2.
 */
#include "bzip2_text.h"
#include "gb2312_table.h"
#include "pinyin_table.h"
#include "simplified_table.h"
#include "table_file.h"
#include "unihan_field.h"

#include <filesystem>
#include <iostream>

// kivra_translator_tables <unihan folder> <output folder>
// Writes gb2312.dat, unicode_pinyin.dat and traditional_simplified.dat into the output folder.
int main(int argc, char** argv)
{
    using namespace translator_tables;
    if (argc != 3) {
        std::cerr << "usage: kivra_translator_tables <unihan folder> <output folder>\n";
        return 2;
    }
    const std::filesystem::path unihanDir = argv[1];
    const std::filesystem::path outputDir = argv[2];

    std::string readings;
    std::string variants;
    // Both files must read; the || stops at the first failure.
    if (!readBzip2Text((unihanDir / "Unihan_Readings.txt.bz2").string(), readings)
        || !readBzip2Text((unihanDir / "Unihan_Variants.txt.bz2").string(), variants)) {
        std::cerr << "cannot read the Unihan files in " << unihanDir << '\n';
        return 1;
    }
    // The GB2312 table comes from iconv alone, not from Unihan.
    const std::string gb2312 = gb2312Table();
    const std::string pinyin = pinyinTable(unihanField(readings, "kMandarin"));
    const std::string simplified = simplifiedTable(unihanField(variants, "kSimplifiedVariant"));
    // An empty table follows from a missing converter, or from no usable entries for a field.
    // Writing it would replace an existing table with nothing.
    if (gb2312.empty() || pinyin.empty() || simplified.empty()) {
        std::cerr << "a translator table came out empty\n";
        return 1;
    }

    std::error_code error;
    // The error_code overload keeps a failure from throwing; a folder that cannot be made shows up
    // as a failed write below.
    std::filesystem::create_directories(outputDir, error);
    // Each table goes through its own temporary file, so a failure on a later table leaves the
    // ones already written in place.
    if (!writeTableFile((outputDir / "gb2312.dat").string(), gb2312)
        || !writeTableFile((outputDir / "unicode_pinyin.dat").string(), pinyin)
        || !writeTableFile((outputDir / "traditional_simplified.dat").string(), simplified)) {
        std::cerr << "cannot write the tables into " << outputDir << '\n';
        return 1;
    }
    return 0;
}
