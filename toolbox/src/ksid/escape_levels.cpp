#include "ksid/escape_levels.h"

#include "ksid/char_search.h"
#include "ksid/hex_digit.h"

#include <algorithm>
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
    if (first == QLatin1Char('%')) {
        const int percent = percentEncoded(written, position);
        return percent < 0 ? Escape { first, 1 } : Escape { QChar(static_cast<ushort>(percent)), 3 };
    }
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

bool mayStartEscape(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('%');
}

// The next "\\" or "%" from `position` on, or the text's size.
int nextEscapeStart(QStringView text, int position)
{
    return nextOf<u'\\', u'%'>(text, position);
}

} // namespace

int Readings::otherBuffer(const Level& level) const
{
    return level.origins == origins_.data() ? capacity_ : 0;
}

Readings& Readings::forText(QStringView text)
{
    // Buffers kept for a text of a mebibyte or more are given back when a text a quarter their size or
    // less follows: a thread that logged one large text does not keep its memory for ever.
    static constexpr int kKeptBelow = 1 << 20;
    thread_local Readings readings;
    const int needed = static_cast<int>(text.size()) + 1;
    if (readings.capacity_ > kKeptBelow && readings.capacity_ / 4 >= needed)
        readings = Readings();
    return readings;
}

Level Readings::next(const Level& level)
{
    const QStringView written = level.text;
    const int size = static_cast<int>(written.size());
    // Only a round's logged text, which is in no buffer, may be longer than the levels read before.
    if (size + 1 > capacity_) {
        capacity_ = size + 1;
        texts_.resize(2 * capacity_);
        origins_.resize(2 * capacity_);
        marks_.resize(2 * capacity_);
    }
    const int buffer = otherBuffer(level);
    char16_t* const text = texts_.data() + buffer;
    int* const origins = origins_.data() + buffer;
    unsigned char* const marks = marks_.data() + buffer;
    const int depth = level.depth + 1;
    // The stretches between escapes are copied whole, with their origins.
    int length = 0;
    bool mayHoldEscape = false;
    bool percentRead = level.percentRead;
    for (int position = 0;;) {
        const int escape = nextEscapeStart(written, position);
        const int count = escape - position;
        std::copy_n(written.utf16() + position, count, text + length);
        if (level.origins != nullptr) {
            std::copy_n(level.origins + position, count, origins + length);
            std::copy_n(level.marks + position, count, marks + length);
        } else {
            std::iota(origins + length, origins + length + count, position);
            std::fill_n(marks + length, count, 0);
        }
        length += count;
        if (escape == size)
            break;
        Escape read = escapeAt(written, escape);
        unsigned char mark = level.marks != nullptr ? level.marks[escape] : 0;
        if (read.length > 1 && written.at(escape) == QLatin1Char('%')) {
            mark = kPercentRead;
            percentRead = true;
        } else if (read.length > 1 && readLater(level, escape)) {
            read = { written.at(escape), 1 };
        } else if (read.length > 1 && level.marks != nullptr) {
            const unsigned char escaped = level.marks[escape + 1];
            mark = static_cast<unsigned char>(depth | ((mark | escaped) & kPercentRead));
        } else if (read.length > 1) {
            mark = static_cast<unsigned char>(depth);
        }
        origins[length] = level.origin(escape);
        marks[length] = mark;
        text[length++] = read.character.unicode();
        position = escape + read.length;
        // What is read between escapes holds none; what an escape reads or leaves may start one.
        mayHoldEscape = mayHoldEscape || mayStartEscape(read.character);
    }
    origins[length] = level.origin(size);
    return { QStringView(text, length), level.logged, origins, marks, depth, mayHoldEscape, percentRead };
}

bool readLater(const Level& level, int position)
{
    if (!level.percentRead || position + 1 >= level.text.size()
        || level.text.at(position) != QLatin1Char('\\'))
        return false;
    const unsigned char escaped = level.marks[position + 1];
    return (level.marks[position] & kPercentRead) != 0 && (escaped & kPercentRead) == 0
        && escaped == level.depth;
}

bool anyPercentRead(const Level& level, int from, int to)
{
    return level.percentRead && std::any_of(level.marks + from, level.marks + to, [](unsigned char mark) {
        return (mark & kPercentRead) != 0;
    });
}

bool startsEscape(QStringView text, int position)
{
    return mayStartEscape(text.at(position)) && escapeAt(text, position).length > 1;
}

QChar readCharacter(QStringView text, int position)
{
    return escapeAt(text, position).character;
}

int firstEscape(QStringView text)
{
    const int size = static_cast<int>(text.size());
    for (int at = nextEscapeStart(text, 0); at < size; at = nextEscapeStart(text, at + 1)) {
        if (startsEscape(text, at))
            return at;
    }
    return -1;
}

int lastEscape(QStringView text)
{
    for (int position = static_cast<int>(text.size()) - 1; position >= 0; --position) {
        if (startsEscape(text, position))
            return position;
    }
    return -1;
}

} // namespace toolbox::ksid
