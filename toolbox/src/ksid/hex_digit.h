#pragma once

#include <QChar>
#include <QStringView>

namespace toolbox::ksid {

// The value of a hex digit in either case, or -1.
inline int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The character "%XX" at `position` writes, or -1 when two hex digits do not follow the "%".
inline int percentEncoded(QStringView text, int position)
{
    if (text.at(position) != QLatin1Char('%') || position + 3 > text.size())
        return -1;
    const int high = hexDigit(text.at(position + 1));
    const int low = hexDigit(text.at(position + 2));
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

} // namespace toolbox::ksid
