#include "ksid/escape_levels.h"

#include "ksid/hex_digit.h"

namespace toolbox::ksid {
namespace {

// One character of the read text and the length of its writing.
struct Escape
{
    QChar character;
    int length;
};

// The character of "\uXXXX" at `position`, or -1 when no four hex digits follow the "u".
int unicodeEscape(QStringView written, int position)
{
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
    if (first != QLatin1Char('\\') || position + 1 == written.size())
        return { first, 1 };
    const QChar escaped = written.at(position + 1);
    if (escaped != QLatin1Char('u'))
        return { shortEscape(escaped), 2 };
    const int unicode = unicodeEscape(written, position);
    if (unicode < 0)
        return { first, 1 };
    return { QChar(static_cast<ushort>(unicode)), 6 };
}

} // namespace

Level loggedLevel(const QString& logged)
{
    Level level { logged, std::vector<int>(static_cast<std::size_t>(logged.size()) + 1), 0 };
    for (int i = 0; i <= logged.size(); ++i)
        level.origin[static_cast<std::size_t>(i)] = i;
    return level;
}

Level nextLevel(const Level& level)
{
    const QStringView written(level.text);
    Level read;
    read.depth = level.depth + 1;
    read.text.reserve(level.text.size());
    read.origin.reserve(level.origin.size());
    int position = 0;
    while (position < written.size()) {
        const Escape escape = escapeAt(written, position);
        read.text += escape.character;
        read.origin.push_back(level.origin[static_cast<std::size_t>(position)]);
        position += escape.length;
    }
    read.origin.push_back(level.origin.back());
    return read;
}

int firstEscape(QStringView text)
{
    for (int position = 0; position < text.size();) {
        const int length = escapeAt(text, position).length;
        if (length > 1)
            return position;
        position += length;
    }
    return -1;
}

QString emptyStringWritten(int depth)
{
    QString written = QStringLiteral("\"\"");
    for (int level = 0; level < depth; ++level) {
        QString escaped;
        for (const QChar c : written) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                escaped += QLatin1Char('\\');
            escaped += c;
        }
        written = escaped;
    }
    return written;
}

} // namespace toolbox::ksid
