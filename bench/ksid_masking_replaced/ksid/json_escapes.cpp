#include "ksid/json_escapes.h"

#include "ksid/hex_digit.h"

namespace replaced_masking::ksid {
namespace {

using toolbox::ksid::hexDigit;

// One character of the read text and the length of its writing.
struct Escape
{
    QChar character;
    int length;
};

// The character of "\uXXXX" at `position`, or -1 when no four hex digits follow the "u".
int unicodeEscape(QStringView written, int position)
{
    // The escape takes six characters from `position`, so a text that ends sooner holds none.
    if (position + 6 > written.size())
        return -1;
    int value = 0;
    for (int i = position + 2; i < position + 6; ++i) {
        const int digit = hexDigit(written.at(i));
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

QChar shortEscape(QChar escaped)
{
    switch (escaped.unicode()) {
    case 'b':
        return QChar('\b');
    case 'f':
        return QChar('\f');
    case 'n':
        return QChar('\n');
    case 'r':
        return QChar('\r');
    case 't':
        return QChar('\t');
    default:
        return escaped;
    }
}

Escape escapeAt(QStringView written, int position)
{
    const QChar first = written.at(position);
    // A final backslash has nothing to escape and is read as itself.
    if (first != QLatin1Char('\\') || position + 1 == written.size())
        return { first, 1 };
    const QChar escaped = written.at(position + 1);
    // Any other escaped character reads through shortEscape, where one it does not know is itself:
    // "\"" gives '"' and "\s" gives 's'.
    if (escaped != QLatin1Char('u'))
        return { shortEscape(escaped), 2 };
    const int unicode = unicodeEscape(written, position);
    if (unicode < 0)
        return { first, 1 };
    return { QChar(static_cast<ushort>(unicode)), 6 };
}

} // namespace

QString readJsonEscapes(QStringView written)
{
    if (!written.contains(QLatin1Char('\\')))
        return written.toString();
    QString read;
    read.reserve(static_cast<int>(written.size()));
    // Each step moves on by at least one character, so the loop ends.
    for (int position = 0; position < written.size();) {
        const Escape escape = escapeAt(written, position);
        read += escape.character;
        position += escape.length;
    }
    return read;
}

std::vector<int> writtenPositions(QStringView written, const std::vector<int>& readPositions)
{
    std::vector<int> positions;
    positions.reserve(readPositions.size());
    int position = 0;
    int read = 0;
    for (const int wanted : readPositions) {
        // `read` and `position` carry over from one wanted position to the next because the
        // positions are sorted; a position past the read text's end stops at the written text's
        // end.
        for (; read < wanted && position < written.size(); ++read)
            position += escapeAt(written, position).length;
        positions.push_back(position);
    }
    return positions;
}

QString jsonEscaped(const QString& text)
{
    QString written;
    written.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            written += QLatin1Char('\\');
        if (c.unicode() < 0x20)
            written += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            written += c;
    }
    return written;
}

} // namespace replaced_masking::ksid
