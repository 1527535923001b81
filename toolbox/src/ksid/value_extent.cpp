#include "ksid/value_extent.h"

#include "ksid/escape_levels.h"
#include "ksid/spelling.h"

#include <algorithm>
#include <string_view>

namespace toolbox::ksid {
namespace {

// Read for every character of a value: a loop of its own rather than a call into Qt's search.
bool isOneOf(QChar c, std::u16string_view characters)
{
    return characters.find(c.unicode()) != std::u16string_view::npos;
}

// Brackets and quotes never end a value: taken out with it, what ended it must not start one.
bool endsBareValue(QChar c, ValueForm form)
{
    switch (form) {
    case ValueForm::Query:
        return isLineBreak(c) || isOneOf(c, u"&;#\\<>");
    case ValueForm::Cookie:
        return isLineBreak(c) || c == QLatin1Char(';') || c == QLatin1Char('\\');
    case ValueForm::Member:
        return isLineBreak(c) || isOneOf(c, u"&;#\\,<>()]}");
    case ValueForm::Header:
        return isLineBreak(c);
    case ValueForm::HeaderInString:
        return isLineBreak(c) || c == QLatin1Char('\\');
    }
    return true;
}

// A quote that may open a string in the value: in a query or cookie only a double one, as a cookie's value
// is quoted; an apostrophe is a character of the value there.
bool quotes(QChar c, ValueForm form)
{
    return form == ValueForm::Query || form == ValueForm::Cookie ? c == QLatin1Char('"') : isQuote(c);
}

// Where the closing quote of the string opened at `open` is, or the text's end.
int closingQuote(QStringView text, int open)
{
    const int size = static_cast<int>(text.size());
    const QChar quote = text.at(open);
    for (int position = open + 1; position < size; ++position) {
        const QChar c = text.at(position);
        if (c == quote)
            return position;
        if (c == QLatin1Char('\\'))
            ++position;
    }
    return size;
}

int afterQuote(QStringView text, int quote)
{
    return std::min(quote + 1, static_cast<int>(text.size()));
}

// What comes at `position` is what comes after a string that closes: nothing, a line break, or what
// follows a string in JSON, a query or a tag.
bool followsString(QStringView text, int position)
{
    const int next = skipSpaces(text, position);
    if (next >= text.size())
        return true;
    const QChar c = text.at(next);
    return isLineBreak(c) || isOneOf(c, u",:}])>;&");
}

// A quote after which the text goes on as after a closing quote closes the string the name stands in
// ("/p?ksid=" in a JSON string), unless its own closing quote is followed so too (",x" as a value).
bool opensString(QStringView text, int quote)
{
    if (!followsString(text, quote + 1))
        return true;
    const int close = closingQuote(text, quote);
    return close < text.size() && followsString(text, close + 1);
}

int bracketsEnd(QStringView text, int open)
{
    const int size = static_cast<int>(text.size());
    int depth = 0;
    for (int position = open; position < size;) {
        const QChar c = text.at(position);
        if (c == QLatin1Char('"')) {
            position = afterQuote(text, closingQuote(text, position));
            continue;
        }
        if (c == QLatin1Char('{') || c == QLatin1Char('['))
            ++depth;
        else if ((c == QLatin1Char('}') || c == QLatin1Char(']')) && --depth == 0)
            return position + 1;
        ++position;
    }
    return size;
}

// The end of bare words and quoted strings from `position`, where the value so far ends at `end`; blanks
// after the last word are not part of it.
int wordsEnd(QStringView text, int position, int end, ValueForm form)
{
    while (position < text.size()) {
        const QChar c = text.at(position);
        // A header's value is the rest of its line, quotes and all.
        if (quotes(c, form) && form != ValueForm::Header) {
            if (!opensString(text, position))
                break;
            position = afterQuote(text, closingQuote(text, position));
            end = position;
            continue;
        }
        // A backslash that escapes nothing ("\u" without four hex digits) stays one at every level.
        const bool literalBackslash = c == QLatin1Char('\\') && !startsEscape(text, position);
        if (endsBareValue(c, form) && !literalBackslash)
            break;
        ++position;
        if (!c.isSpace())
            end = position;
    }
    return end;
}

} // namespace

ValueExtent valueAt(QStringView text, int start, ValueForm form)
{
    const QChar first = text.at(start);
    if (quotes(first, form) && opensString(text, start)) {
        const int close = closingQuote(text, start);
        const int end = afterQuote(text, close);
        if (followsString(text, end))
            return { start, end, start + 1, close };
        return { start, wordsEnd(text, end, end, form) };
    }
    if (first == QLatin1Char('{') || first == QLatin1Char('['))
        return { start, bracketsEnd(text, start) };
    return { start, wordsEnd(text, start, start, form) };
}

} // namespace toolbox::ksid
