/*
 * Runs each golden receipt case through the C entry point its folder name selects and compares the
 * result byte for byte with the stored expected.bin. caseFolders lists the folders in sorted
 * order, and format reads the JSON inputs, calls the entry and frees the returned buffer. In
 * update mode, each result is written to disk before the comparison reads it back.
 */
#include "receipt/receipt_entry.h"
#include "support/receipt_dump.h"
#include "support/shanghai_time.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Every folder under tests/data/receipts is one receipt: its restaurant, order (or summary) and
// settings JSON and the exact bytes expected of them. The folder's first word says which entry point
// formats it. KIVRA_UPDATE_GOLDEN=1 rewrites the expected bytes after a deliberate layout change.

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file in binary; a missing file yields an empty string.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<fs::path> caseFolders()
{
    std::vector<fs::path> folders;
    for (const fs::directory_entry& entry :
        fs::directory_iterator(fs::path(KIVRA_TEST_DATA_DIR) / "receipts"))
        folders.push_back(entry.path());
    // Sorting fixes the run order, which directory iteration does not guarantee.
    std::sort(folders.begin(), folders.end());
    return folders;
}

int format(const fs::path& folder, std::string& receipt)
{
    const std::string name = folder.filename().string();
    // The kind is the name up to the first underscore, or the whole name when there is none.
    const std::string kind = name.substr(0, name.find('_'));
    const std::string restaurant = readFile(folder / "restaurant.json");
    const std::string settings = readFile(folder / "settings.json");
    char* bytes = nullptr;
    std::size_t length = 0;
    // An unknown kind keeps -1000, which fails the ASSERT below.
    int code = -1000;
    if (kind == "online")
        code = receipt_format_order(
            &bytes, &length, restaurant.c_str(), readFile(folder / "order.json").c_str(), settings.c_str());
    else if (kind == "dine" || kind == "phone")
        code = receipt_format_local_order(
            &bytes, &length, restaurant.c_str(), readFile(folder / "order.json").c_str(), settings.c_str());
    else if (kind == "summary")
        code = receipt_format_summary(
            &bytes, &length, restaurant.c_str(), readFile(folder / "summary.json").c_str(), settings.c_str());
    // Bytes are copied only on success, but the buffer is always freed.
    if (code == 0)
        receipt.assign(bytes, length);
    receipt_free(&bytes);
    return code;
}

class ReceiptGolden : public ShanghaiTime
{
};

TEST_F(ReceiptGolden, EveryCaseFormatsToItsExpectedBytes)
{
    // Only presence is checked, so any value, even "0", rewrites the files.
    const bool update = std::getenv("KIVRA_UPDATE_GOLDEN") != nullptr;
    const std::vector<fs::path> folders = caseFolders();
    // An empty data directory must fail rather than pass with nothing checked.
    ASSERT_FALSE(folders.empty());
    for (const fs::path& folder : folders) {
        SCOPED_TRACE(folder.filename().string());
        std::string receipt;
        ASSERT_EQ(format(folder, receipt), 0);
        const fs::path expectedPath = folder / "expected.bin";
        if (update)
            std::ofstream(expectedPath, std::ios::binary) << receipt;
        const std::string expected = readFile(expectedPath);
        EXPECT_TRUE(expected == receipt) << receiptMismatch(expected, receipt);
    }
}

} // namespace
