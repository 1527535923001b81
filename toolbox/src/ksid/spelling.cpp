/*
 * Reads a text as a URL may write it, one character or one "%XX" at a time, to find where the
 * key's name is spelled in any letter case and whether a longer name runs into it, and skips
 * spaces, tabs or blanks forward or back, within a line or across lines.
 */
#include "ksid/spelling.h"

#include "ksid/hex_digit.h"

namespace toolbox::ksid {

Unit unitAt(QStringView text, int position)
{
    // A negative result means no "%XX" here, so the unit is the plain character; otherwise the
    // unit spans three positions.
    const int encoded = percentEncoded(text, position);
    if (encoded >= 0)
        return { QChar(static_cast<ushort>(encoded)), position + 3 };
    return { text.at(position), position + 1 };
}

QChar unitBefore(QStringView text, int position)
{
    // A "%" is never part of another's encoding, so a "%XX" that ends here is the character before.
    if (position >= 3 && text.at(position - 3) == QLatin1Char('%')) {
        const Unit unit = unitAt(text, position - 3);
        if (unit.end == position)
            return unit.character;
    }
    // At the text's start a space stands in, which continuesName rejects, so a name there stands
    // alone.
    return position > 0 ? text.at(position - 1) : QLatin1Char(' ');
}

bool continuesName(QChar c)
{
    return (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == QLatin1Char('_') || c == QLatin1Char('.')
        || c == QLatin1Char('-');
}

int nameEnd(QStringView text, int position)
{
    for (const char letter : { 'k', 's', 'i', 'd' }) {
        if (position >= text.size())
            return -1;
        const Unit unit = unitAt(text, position);
        const ushort u = unit.character.unicode();
        const bool spelled
            = u < 0x80 ? (u | 0x20) == letter : unit.character.toCaseFolded() == QLatin1Char(letter);
        if (!spelled)
            return -1;
        position = unit.end;
    }
    return position;
}

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

int skipSpaces(QStringView text, int position)
{
    while (position < text.size() && (text.at(position) == QLatin1Char(' ') || text.at(position) == '\t'))
        ++position;
    return position;
}

int skipSpacesBack(QStringView text, int position)
{
    while (position > 0 && (text.at(position - 1) == QLatin1Char(' ') || text.at(position - 1) == '\t'))
        --position;
    return position;
}

int skipBlanksOnLine(QStringView text, int position)
{
    // Stops at "\n" or "\r" even though isBlank counts them.
    while (position < text.size() && isBlank(text.at(position)) && !isLineBreak(text.at(position)))
        ++position;
    return position;
}

int skipBlanks(QStringView text, int position)
{
    while (position < text.size() && isBlank(text.at(position)))
        ++position;
    return position;
}

} // namespace toolbox::ksid
