/*
 * Turns Unihan kMandarin readings into numbered pinyin lines. numberedPinyin decodes a reading to
 * code points and walks them: plain letters pass through, precomposed letters from markedLetters
 * become their base letter and may set the tone, and combining marks set only the tone.
 * pinyinTable takes each entry's first space-separated reading, drops characters above U+FFFF and
 * writes the code with the numbered reading.
 */
#include "pinyin_table.h"

#include "utf8.h"

#include <cstdio>
#include <map>

namespace translator_tables {

namespace {

// A marked letter's plain spelling and its tone, where 0 means the letter carries no tone.
struct MarkedLetter
{
    char letter;
    int tone;
};

const std::map<char32_t, MarkedLetter>& markedLetters()
{
    // Built once on first use and then shared. ü and ê have tone 0, so they leave the tone to
    // other letters or marks in the syllable.
    static const std::map<char32_t, MarkedLetter> letters = {
        { U'ā', { 'a', 1 } },
        { U'á', { 'a', 2 } },
        { U'ǎ', { 'a', 3 } },
        { U'à', { 'a', 4 } },
        { U'ē', { 'e', 1 } },
        { U'é', { 'e', 2 } },
        { U'ě', { 'e', 3 } },
        { U'è', { 'e', 4 } },
        { U'ī', { 'i', 1 } },
        { U'í', { 'i', 2 } },
        { U'ǐ', { 'i', 3 } },
        { U'ì', { 'i', 4 } },
        { U'ō', { 'o', 1 } },
        { U'ó', { 'o', 2 } },
        { U'ǒ', { 'o', 3 } },
        { U'ò', { 'o', 4 } },
        { U'ū', { 'u', 1 } },
        { U'ú', { 'u', 2 } },
        { U'ǔ', { 'u', 3 } },
        { U'ù', { 'u', 4 } },
        { U'ǖ', { 'v', 1 } },
        { U'ǘ', { 'v', 2 } },
        { U'ǚ', { 'v', 3 } },
        { U'ǜ', { 'v', 4 } },
        { U'ü', { 'v', 0 } },
        { U'ê', { 'e', 0 } },
        { U'ḿ', { 'm', 2 } },
        { U'ń', { 'n', 2 } },
        { U'ň', { 'n', 3 } },
        { U'ǹ', { 'n', 4 } },
    };
    return letters;
}

// Unihan writes a few readings with combining marks after the letter.
int combiningMarkTone(char32_t codePoint)
{
    // Only the four tone marks count. Any other code point gives -1 and falls through to the
    // precomposed-letter lookup.
    switch (codePoint) {
    case U'\u0304':
        return 1;
    case U'\u0301':
        return 2;
    case U'\u030C':
        return 3;
    case U'\u0300':
        return 4;
    default:
        return -1;
    }
}

} // namespace

std::string numberedPinyin(const std::string& reading)
{
    std::u32string codePoints;
    // A malformed or empty reading yields no line.
    if (!decodeUtf8(reading, codePoints) || codePoints.empty())
        return std::string();
    std::string letters;
    int tone = 0;
    for (const char32_t codePoint : codePoints) {
        // Only lowercase ASCII passes through unchanged. A capital letter or a digit is not in
        // markedLetters and empties the result.
        if (codePoint >= U'a' && codePoint <= U'z') {
            letters += static_cast<char>(codePoint);
            continue;
        }
        const int markTone = combiningMarkTone(codePoint);
        // A combining mark follows its letter, which has already been appended, so only the tone
        // changes.
        if (markTone > 0) {
            tone = markTone;
            continue;
        }
        const auto marked = markedLetters().find(codePoint);
        if (marked == markedLetters().end())
            return std::string();
        letters += marked->second.letter;
        // Untoned letters leave the tone alone, so the last toned letter in the syllable decides
        // it.
        if (marked->second.tone != 0)
            tone = marked->second.tone;
    }
    // If no tone was seen, the neutral tone 5 is used: "de" gives "de5". "lǜ" gives "l", then "v"
    // with tone 4, so "lv4".
    return letters + std::to_string(tone == 0 ? 5 : tone);
}

std::string pinyinTable(const std::vector<UnihanEntry>& mandarinReadings)
{
    std::string table;
    for (const UnihanEntry& entry : mandarinReadings) {
        // Drops code points beyond the 16-bit range.
        if (entry.codePoint > 0xFFFF)
            continue;
        // When there is a single reading, find gives npos and substr takes the whole value. "zhōng
        // zhòng" gives "zhōng".
        const std::string firstReading = entry.value.substr(0, entry.value.find(' '));
        const std::string numbered = numberedPinyin(firstReading);
        if (numbered.empty())
            continue;
        char code[16];
        std::snprintf(code, sizeof code, "%04X ", static_cast<unsigned>(entry.codePoint));
        table += code + numbered + '\n';
    }
    return table;
}

} // namespace translator_tables
