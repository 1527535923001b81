#pragma once

#include <QString>

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace resource {
class ResLoader;
}

namespace storeops {

// The translator's tables, read from the texts of its three data files. Immutable once built.
class TranslatorTables
{
public:
    // Reads "data/gb2312.dat", "data/unicode_pinyin.dat" and "data/traditional_simplified.dat".
    static TranslatorTables fromPack(resource::ResLoader& pack);

    // Hexadecimal numbers separated by white space, up to the first token that is not one.
    void readGb2312(const QString& text);
    // Lines "<hexadecimal code> <token>"; the token's last character (the tone digit) is dropped.
    void readPinyin(const QString& text);
    // Pairs of characters (traditional, simplified), white space allowed before each.
    void readTraditionalSimplified(const QString& text);

    bool isInGb2312(char16_t c) const;
    // Null when the character has no reading or an empty one.
    const std::u16string* pinyin(char16_t c) const;
    char16_t simplified(char16_t c) const;
    char16_t traditional(char16_t c) const;

private:
    std::unordered_set<char16_t> gb2312;
    std::unordered_map<char16_t, std::u16string> pinyins;
    std::unordered_map<char16_t, char16_t> toSimplified;
    std::unordered_map<char16_t, char16_t> toTraditional;
};

} // namespace storeops
