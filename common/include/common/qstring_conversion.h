#pragma once

#include <QString>

#include <string>

namespace common {

// 8-bit texts here are ASCII literals and program arguments, which Linux hands over as UTF-8.
QString get_qstring(const char* text);
// UTF-8 text, as IPC messages travel.
QString get_qstring(const std::string& utf8);
QString get_qstring(const std::wstring& wide);
QString get_qstring(const QString& text);

} // namespace common
