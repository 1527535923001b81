#pragma once

#include <string>

// Conversions that make Chinese text printable on a receipt printer's GB2312 code page. Characters are
// UTF-16 code units, so a character beyond the Basic Multilingual Plane is two units and converts as
// two unknown characters.
//
// The tables come from the data files of the resource pack sorbane.pak and are loaded by the first
// call of any function, whole, before any caller reads them; a missing pack or file leaves its table
// empty. Every function may be called from any thread, also for the first time at once.
namespace storeops::Translator {

// True below 256, or when GB2312 holds the character.
bool isInGB2312(char16_t c);

// The character's pinyin without tone, such as "zhong"; "(*)" when it has none.
std::u16string toPinyin(char16_t c);
// The pinyin of every character, joined without a separator.
std::u16string toPinyin(const std::u16string& text);

// Each traditional character replaced by its simplified form; other characters stay.
std::u16string toSimplifiedChinese(const std::u16string& text);
// Each simplified character replaced by a traditional form; other characters stay.
std::u16string toTraditionalChinese(const std::u16string& text);

} // namespace storeops::Translator
