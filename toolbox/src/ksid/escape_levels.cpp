#include "ksid/escape_levels.h"

#include "ksid/hex_digit.h"

#include <numeric>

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
    std::iota(level.origin.begin(), level.origin.end(), 0);
    return level;
}

Level nextLevel(const Level& level)
{
    const QStringView written(level.text);
    const int size = static_cast<int>(written.size());
    Level read;
    read.depth = level.depth + 1;
    read.text.resize(size);
    read.origin.resize(static_cast<std::size_t>(size) + 1);
    QChar* const text = read.text.data();
    int length = 0;
    for (int position = 0; position < size; ++length) {
        read.origin[static_cast<std::size_t>(length)] = level.origin[static_cast<std::size_t>(position)];
        const QChar c = written.at(position);
        if (c != QLatin1Char('\\')) {
            text[length] = c;
            ++position;
            continue;
        }
        const Escape escape = escapeAt(written, position);
        text[length] = escape.character;
        position += escape.length;
    }
    read.text.truncate(length);
    read.origin[static_cast<std::size_t>(length)] = level.origin.back();
    read.origin.resize(static_cast<std::size_t>(length) + 1);
    return read;
}

int firstEscape(QStringView text)
{
    for (auto at = text.indexOf(QLatin1Char('\\')); at >= 0; at = text.indexOf(QLatin1Char('\\'), at + 1)) {
        const int position = static_cast<int>(at);
        if (escapeAt(text, position).length > 1)
            return position;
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
