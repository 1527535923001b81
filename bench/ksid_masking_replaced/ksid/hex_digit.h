#pragma once

#include <QChar>

namespace replaced_masking::ksid {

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

} // namespace replaced_masking::ksid
