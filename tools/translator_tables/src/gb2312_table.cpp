/*
 * Builds the GB2312 code-point table by asking iconv to decode every two-byte code in rows A1-F7
 * and cells A1-FE, one at a time. Each successful result becomes a hexadecimal line. One
 * GB2312-to-UTF-32LE converter serves the whole loop and is closed by a unique_ptr deleter.
 */
#include "gb2312_table.h"

#include <iconv.h>

#include <cstdio>
#include <memory>

namespace translator_tables {

namespace {

struct IconvCloser
{
    using pointer = iconv_t;
    void operator()(iconv_t converter) const { iconv_close(converter); }
};

using Converter = std::unique_ptr<void, IconvCloser>;

bool decodeOne(iconv_t converter, unsigned char row, unsigned char cell, char32_t& codePoint)
{
    char input[2] = { static_cast<char>(row), static_cast<char>(cell) };
    char* inPointer = input;
    size_t inLeft = sizeof input;
    unsigned char output[4] = {};
    char* outPointer = reinterpret_cast<char*>(output);
    size_t outLeft = sizeof output;
    // Resets the converter's state, so a failed earlier code leaves nothing behind for this one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    // Success needs both input bytes consumed and exactly four output bytes, which is one
    // character. A code that does not decode is skipped by the caller.
    if (result == static_cast<size_t>(-1) || inLeft != 0 || outLeft != 0)
        return false;
    // Assembles the bytes little-endian to match UTF-32LE: bytes 2D 4E 00 00 give 0x4E2D.
    codePoint = static_cast<char32_t>(output[0] | output[1] << 8 | output[2] << 16 | output[3] << 24);
    return true;
}

} // namespace

std::string gb2312Table()
{
    const iconv_t opened = iconv_open("UTF-32LE", "GB2312");
    // iconv_open signals failure with (iconv_t)-1, not null. The empty table returned then reports
    // the failure to the caller.
    if (opened == reinterpret_cast<iconv_t>(-1))
        return std::string();
    const Converter converter(opened);
    std::string table;
    for (unsigned row = 0xA1; row <= 0xF7; ++row) {
        for (unsigned cell = 0xA1; cell <= 0xFE; ++cell) {
            char32_t codePoint = 0;
            if (!decodeOne(converter.get(), static_cast<unsigned char>(row), static_cast<unsigned char>(cell),
                    codePoint))
                continue;
            char line[16];
            // Pads to at least four hex digits, so 0x4E2D prints as "4E2D".
            std::snprintf(line, sizeof line, "%04X\n", static_cast<unsigned>(codePoint));
            table += line;
        }
    }
    return table;
}

} // namespace translator_tables
