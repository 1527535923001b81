/*
 * Converts between UTF-8 bytes and code points. decodeUtf8 gets a sequence length from each lead
 * byte, keeps the lead's payload bits through leadMasks and appends six bits from each
 * continuation byte. encodeUtf8 picks one to four bytes by the code point's range.
 */
#include "utf8.h"

namespace translator_tables {

namespace {

// The number of bytes a sequence starting with `lead` holds, 0 for a byte that cannot lead one.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    // The masks test the lead's high bits: 110xxxxx gives 2, 1110xxxx gives 3 and 11110xxx gives
    // 4. A stray continuation byte 10xxxxxx gives 0.
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

} // namespace

bool decodeUtf8(const std::string& text, std::u32string& codePoints)
{
    // Indexed by sequence length; entry 0 is never read, because a zero length returns before the
    // lookup.
    static const unsigned char leadMasks[] = { 0, 0x7F, 0x1F, 0x0F, 0x07 };
    codePoints.clear();
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const int length = sequenceLength(lead);
        // A sequence cut off by the end of the text is malformed too.
        if (length == 0 || at + static_cast<size_t>(length) > text.size())
            return false;
        char32_t codePoint = lead & leadMasks[length];
        for (int i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + static_cast<size_t>(i)]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Worked example: E4 B8 AD gives 0x4 from the lead, then 0x4<<6|0x38 = 0x138, then
            // 0x138<<6|0x2D = 0x4E2D.
            codePoint = codePoint << 6 | (next & 0x3F);
        }
        codePoints += codePoint;
        at += static_cast<size_t>(length);
    }
    return true;
}

std::string encodeUtf8(char32_t codePoint)
{
    std::string bytes;
    if (codePoint < 0x80) {
        bytes += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        bytes += static_cast<char>(0xC0 | codePoint >> 6);
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        // Three bytes cover the rest of the Basic Multilingual Plane: 0x4E2D gives E4 B8 AD.
        bytes += static_cast<char>(0xE0 | codePoint >> 12);
        bytes += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        // Every value from 0x10000 up takes four bytes, and the lead byte carries the bits from 18
        // upward.
        bytes += static_cast<char>(0xF0 | codePoint >> 18);
        bytes += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
        bytes += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return bytes;
}

} // namespace translator_tables
