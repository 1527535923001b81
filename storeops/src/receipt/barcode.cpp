/*
 * Turns a digit string into one barcode print command followed by the digits as text, pairing the
 * digits into code set C values.
 */
#include "receipt/barcode.h"

#include <algorithm>

namespace {

// 506 digits make 253 values, 255 with the two bytes of "{C", the most one length byte holds.
constexpr std::size_t longestId = 506;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<std::string> receipt_barcode_bytes(const std::string& id)
{
    if (id.empty() || id.size() > longestId || !std::all_of(id.begin(), id.end(), isDigit))
        return std::nullopt;

    // Code set C packs two digits per value; an odd leading digit stands alone.
    std::string values;
    std::size_t next = 0;
    // "12345" gives the values 1, 23 and 45 and a length byte of 5: the three values plus the two
    // bytes of "{C".
    if (id.size() % 2 == 1)
        values += static_cast<char>(id[next++] - '0');
    for (; next < id.size(); next += 2)
        values += static_cast<char>((id[next] - '0') * 10 + (id[next + 1] - '0'));

    std::string bytes = { 0x1D, 0x68, 0x60, 0x1D, 0x77, 0x02, 0x1D, 0x6B, 0x49 };
    bytes += static_cast<char>(values.size() + 2);
    bytes += "{C";
    bytes += values;
    bytes += id;
    return bytes;
}
