/*
 * Fills the translator's lookup tables from three text resources and answers questions about
 * single characters. fromPack reads the GB2312 code list, the code-to-pinyin lines and the
 * traditional/simplified pairs from the pack. When a table has no entry, the lookups fall back to
 * the character itself or to a null reading.
 */
#include "translator/translator_tables.h"

#include <packreader/res_loader.h>

#include <QRegularExpression>
#include <QStringList>

namespace storeops {

namespace {

const QRegularExpression& whiteSpace()
{
    static const QRegularExpression pattern(QStringLiteral("\\s+"));
    return pattern;
}

std::u16string toU16(const QString& text)
{
    // utf16 exposes QString's own 16-bit units, so the copy keeps them unchanged, surrogate halves
    // included.
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// The table stores 16-bit codes: a number keeps only its low 16 bits.
char16_t lowBits(uint code)
{
    // Example: 0x1F600 becomes 0xF600.
    return static_cast<char16_t>(code & 0xFFFF);
}

} // namespace

TranslatorTables TranslatorTables::fromPack(resource::ResLoader& pack)
{
    TranslatorTables tables;
    tables.readGb2312(pack.getFileText(QStringLiteral("data/gb2312.dat")));
    tables.readPinyin(pack.getFileText(QStringLiteral("data/unicode_pinyin.dat")));
    tables.readTraditionalSimplified(pack.getFileText(QStringLiteral("data/traditional_simplified.dat")));
    return tables;
}

void TranslatorTables::readGb2312(const QString& text)
{
    const QStringList tokens = text.split(whiteSpace(), Qt::SkipEmptyParts);
    for (const QString& token : tokens) {
        bool isNumber = false;
        const uint code = token.toUInt(&isNumber, 16);
        // A bad token ends the whole read, so no code after it is added.
        if (!isNumber)
            return;
        gb2312.insert(lowBits(code));
    }
}

void TranslatorTables::readPinyin(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList fields = line.split(whiteSpace(), Qt::SkipEmptyParts);
        // Blank lines and lines holding only a code are skipped.
        if (fields.size() < 2)
            continue;
        bool isNumber = false;
        const uint code = fields[0].toUInt(&isNumber, 16);
        if (!isNumber)
            continue;
        // chopped(1) drops the last character, so "zhong1" becomes "zhong". A one-character token
        // leaves an empty reading, which pinyin reports as null. A later line for the same code
        // overwrites an earlier one.
        pinyins[lowBits(code)] = toU16(fields[1].chopped(1));
    }
}

void TranslatorTables::readTraditionalSimplified(const QString& text)
{
    int at = 0;
    const auto nextCharacter = [&text, &at](char16_t& c) {
        while (at < text.size() && text[at].isSpace())
            ++at;
        if (at == text.size())
            return false;
        c = text[at++].unicode();
        return true;
    };
    char16_t traditionalChar = 0;
    char16_t simplifiedChar = 0;
    // An unpaired last character is dropped, because the loop needs both reads to succeed.
    while (nextCharacter(traditionalChar) && nextCharacter(simplifiedChar)) {
        toSimplified[traditionalChar] = simplifiedChar;
        // When several traditional characters share one simplified character, the last pair in the
        // text decides toTraditional.
        toTraditional[simplifiedChar] = traditionalChar;
    }
}

bool TranslatorTables::isInGb2312(char16_t c) const
{
    // Every code below 256 counts as in GB2312 without a lookup.
    return c < 256 || gb2312.count(c) != 0;
}

const std::u16string* TranslatorTables::pinyin(char16_t c) const
{
    const auto found = pinyins.find(c);
    return found == pinyins.end() || found->second.empty() ? nullptr : &found->second;
}

char16_t TranslatorTables::simplified(char16_t c) const
{
    const auto found = toSimplified.find(c);
    return found == toSimplified.end() ? c : found->second;
}

char16_t TranslatorTables::traditional(char16_t c) const
{
    const auto found = toTraditional.find(c);
    return found == toTraditional.end() ? c : found->second;
}

} // namespace storeops
