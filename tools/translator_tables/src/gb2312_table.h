#pragma once

#include <string>

namespace translator_tables {

// "data/gb2312.dat": the code point, in hexadecimal, of every character that GB2312 (EUC-CN) encodes
// in rows A1-F7 and cells A1-FE, one a line, as glibc's iconv decodes them. Empty when iconv has no
// GB2312 converter.
std::string gb2312Table();

} // namespace translator_tables
