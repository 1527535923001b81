/*
 * Finds a "ksid" name followed by '=' or ':' in a run of plain text and returns where each value
 * lies. unitAt reads one character, decoding "%XX", and nameEnd, valueFrom and findKsidParameters
 * all step by it, so the name, the separator and the end of an unquoted value may be
 * percent-encoded. When the separator and any blanks after it end the run, no value is recorded:
 * valueIsNextString tells the caller that the value comes next.
 */
#include "ksid/ksid_parameters.h"

#include "ksid/hex_digit.h"

#include <QLatin1String>

#include <algorithm>

namespace replaced_masking::ksid {
namespace {

using toolbox::ksid::hexDigit;

const char kName[] = "ksid";
const char16_t kValueEnds[] = u"&;#\"'\\,<>()[]{}";

// One character as a URL may write it: itself, or "%XX".
struct Unit
{
    QChar character;
    int end;
};

Unit unitAt(QStringView text, int position)
{
    // "%XX" needs three characters, and a '%' without two hex digits after it is itself: "%3D"
    // reads as '='.
    if (text.at(position) == QLatin1Char('%') && position + 3 <= text.size()) {
        const int high = hexDigit(text.at(position + 1));
        const int low = hexDigit(text.at(position + 2));
        if (high >= 0 && low >= 0)
            return { QChar(static_cast<ushort>(high * 16 + low)), position + 3 };
    }
    return { text.at(position), position + 1 };
}

bool continuesName(QChar c)
{
    // Only ASCII letters and digits, '_', '.' and '-' join a name, so "xksid=" and "my_ksid=" are
    // not matched.
    return (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == QLatin1Char('_') || c == QLatin1Char('.')
        || c == QLatin1Char('-');
}

bool endsValue(QChar c)
{
    return c.isSpace() || QStringView(kValueEnds).contains(c);
}

// Where the name written from `position` ends, or -1 when it is not written there.
int nameEnd(QStringView text, int position)
{
    for (const char* letter = kName; *letter != '\0'; ++letter) {
        if (position >= text.size())
            return -1;
        const Unit unit = unitAt(text, position);
        // Folding the case lets "KSID" and "%4Bsid" match the lowercase name.
        if (unit.character.toCaseFolded() != QLatin1Char(*letter))
            return -1;
        position = unit.end;
    }
    return position;
}

int skipBlanks(QStringView text, int position)
{
    while (position < text.size() && text.at(position).isSpace())
        ++position;
    return position;
}

// The value's characters from `start`: inside the quotes of a quoted one, else up to what ends it.
TextEdit valueFrom(QStringView text, int start)
{
    const QChar first = text.at(start);
    if (first == QLatin1Char('"') || first == QLatin1Char('\'')) {
        const int close = static_cast<int>(text.indexOf(first, start + 1));
        // An unclosed quote runs the value to the run's end. The range leaves out both quotes, and
        // a quoted value's quotes are not percent-decoded.
        return { start + 1, close < 0 ? static_cast<int>(text.size()) : close, QString() };
    }
    int end = start;
    while (end < text.size()) {
        const Unit unit = unitAt(text, end);
        if (endsValue(unit.character))
            break;
        end = unit.end;
    }
    return { start, end, QString() };
}

} // namespace

KsidParameters findKsidParameters(QStringView run)
{
    KsidParameters found;
    // A space before the start lets a name at the run's first character count.
    QChar previous = QLatin1Char(' ');
    int position = 0;
    while (position < run.size()) {
        const int name = continuesName(previous) ? -1 : nameEnd(run, position);
        // A name that ends the run has no separator, and the null character below fails both
        // tests.
        const Unit separator = name >= 0 && name < run.size() ? unitAt(run, name) : Unit { QChar(), -1 };
        if (separator.character != QLatin1Char('=') && separator.character != QLatin1Char(':')) {
            const Unit unit = unitAt(run, position);
            previous = unit.character;
            position = unit.end;
            continue;
        }
        // Blanks are skipped only after ':', so "ksid= x" starts its value at the space and
        // records nothing.
        const int start
            = separator.character == QLatin1Char(':') ? skipBlanks(run, separator.end) : separator.end;
        if (start == run.size()) {
            found.valueIsNextString = true;
            break;
        }
        const TextEdit value = valueFrom(run, start);
        if (value.end > value.start)
            found.values.push_back(value);
        // For "ksid=abc;x" the value is [5, 8), so the scan resumes at ';' with 'c' as the
        // previous character; a quoted value resumes at its closing quote.
        position = std::max(value.end, start);
        previous = run.at(position - 1);
    }
    return found;
}

} // namespace replaced_masking::ksid
