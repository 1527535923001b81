/*
 * Converts the program's text types to QString, reading 8-bit text as UTF-8.
 */
#include "common/qstring_conversion.h"

namespace common {

QString get_qstring(const char* text)
{
    // A null pointer gives an empty QString.
    return text ? QString::fromUtf8(text) : QString();
}

QString get_qstring(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

QString get_qstring(const std::wstring& wide)
{
    return QString::fromStdWString(wide);
}

QString get_qstring(const QString& text)
{
    return text;
}

} // namespace common
