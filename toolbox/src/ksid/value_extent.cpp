#include "ksid/value_extent.h"

#include "ksid/escape_levels.h"
#include "ksid/known_keys.h"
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
        return isBlank(c) || isOneOf(c, u"&;#\\<>");
    case ValueForm::Cookie:
        return isLineBreak(c) || c == QLatin1Char(';') || c == QLatin1Char('\\');
    case ValueForm::Member:
    case ValueForm::Script:
        return isLineBreak(c) || isOneOf(c, u"&;#\\,<>()]}");
    case ValueForm::Header:
        return isLineBreak(c);
    case ValueForm::HeaderInString:
        return isLineBreak(c);
    case ValueForm::Assignment:
        return isLineBreak(c) || c == QLatin1Char('\\');
    case ValueForm::HeaderInQuery:
        return endsBareValue(c, ValueForm::Query);
    }
    return true;
}

// Forms whose values hold quotes as characters, but for one that closes the string the name stands in.
bool isParameter(ValueForm form)
{
    return form == ValueForm::Query || form == ValueForm::Cookie || form == ValueForm::Assignment
        || form == ValueForm::HeaderInQuery;
}

// Forms whose value is a query's, as a server splits the query.
bool inQuery(ValueForm form)
{
    return form == ValueForm::Query || form == ValueForm::HeaderInQuery;
}

// Where a value in quotes holds an escape that only the next level reads as its reader does.
constexpr int kDeferred = -2;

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

class ValueReader
{
public:
    ValueReader(
        const Level& level, ValueForm form, const EnclosingQuotes& enclosing, const ValueBounds& bounds)
        : level_(level)
        , text_(level.text)
        , form_(form)
        , enclosing_(enclosing)
        , bounds_(bounds)
    {
    }

    ValueExtent from(int start) const;

private:
    int written(int position) const { return level_.written(position); }
    bool endsBare(int position) const;
    bool endsQuoted(int position) const;
    bool endsString(int position) const;
    bool endsHeaderString(int position) const;
    bool endsQueryValue(int position) const;
    bool escapesInQuotes(int backslash, QChar quote, int width) const;
    bool closesJsonString(int quote) const;
    bool opensEscapedQuote(int start) const;
    int quotedValueEnd(int open) const;
    bool mayCloseEnclosing(int quote) const;
    bool writtenAsEnclosing(int quote) const;
    bool closesParameter(int quote) const;
    bool opensString(int quote) const;
    int closingQuote(int open) const;
    int bracketsEnd(int open) const;
    int wordsEnd(int position, int end) const;
    int stringsRest(int start) const;

    const Level& level_;
    QStringView text_;
    ValueForm form_;
    const EnclosingQuotes& enclosing_;
    const ValueBounds& bounds_;
};

// A quote closes the string the name stands in only where it is written as the last quote of its kind
// before the name that is written so, and followed as a closing quote is: one written otherwise ("\""
// where the string opened with '"') is read at another level and cannot close it, and one written
// otherwise between them ("%22" in a query held in a JSON string, "\u0022" in a JSON string) stands inside
// that string.
bool ValueReader::mayCloseEnclosing(int quote) const
{
    return writtenAsEnclosing(quote) && followsString(text_, quote + 1);
}

// A header's line in a query's value ends at a separator of that query only: one a percent-encoding gave
// is a character of the value its server decodes.
bool ValueReader::endsBare(int position) const
{
    const QChar c = text_.at(position);
    if (!endsBareValue(c, form_))
        return false;
    return form_ != ValueForm::HeaderInQuery || isLineBreak(c) || bounds_.encodedSeparators
        || !anyPercentRead(level_, position, position + 1);
}

// What may follow the closing quote at `quote` of a key's quoted value or of an address in quotes: nothing,
// a blank, what follows a value in a list, a query, SQL or a tag, a "." that ends a sentence, or the closing
// quote of the string the name stands in, which ends the text the string holds as the text's end does. That
// quote is written otherwise than the one before it, which would close that string itself.
bool ValueReader::endsQuoted(int quote) const
{
    const auto endsItsString = [this, quote](int position) {
        return endsString(position)
            && (text_.at(position) != text_.at(quote) || written(position) != written(quote));
    };
    const int position = quote + 1;
    if (position >= text_.size() || isBlank(text_.at(position)) || endsItsString(position))
        return true;
    const QChar c = text_.at(position);
    if (c == QLatin1Char('.')) {
        const int next = position + 1;
        return next == text_.size() || isBlank(text_.at(next)) || endsItsString(next);
    }
    return isOneOf(c, u",;&)]}>|");
}

// Whether the quote at `position` closes the string the name stands in.
bool ValueReader::endsString(int position) const
{
    return position < text_.size() && isQuote(text_.at(position))
        && (mayCloseEnclosing(position) || endsHeaderString(position));
}

// For a header's line in a string after a line break a JSON escape gave: a double quote a shallower reading
// gave is that string's closing quote, as no JSON string holds one unescaped.
bool ValueReader::endsHeaderString(int position) const
{
    if (bounds_.stringDepth == 0 || text_.at(position) != QLatin1Char('"'))
        return false;
    return (level_.marks[position] & ~kPercentRead) < bounds_.stringDepth;
}

// For a name in a query's value that a percent-encoding gave ("?n=ksid%3D'K'&b=2"): a separator of that
// query, written as such, ends the query's value and all that stands in it.
bool ValueReader::endsQueryValue(int position) const
{
    const QChar c = text_.at(position);
    return bounds_.inQueryValue && (c == QLatin1Char('&') || c == QLatin1Char('#') || isBlank(c))
        && !anyPercentRead(level_, position, position + 1);
}

// A backslash escapes the character after it in a value in quotes where it is written as the quote is; in
// apostrophes, which JSON writes as themselves at every depth, however it is written ("'a\\\\'b'" read once
// from a JSON string).
bool ValueReader::escapesInQuotes(int backslash, QChar quote, int width) const
{
    return text_.at(backslash) == QLatin1Char('\\') && backslash + 1 < text_.size()
        && (quote == QLatin1Char('\'') || written(backslash) == width);
}

// A quote that closes the string the name stands in where JSON's structure follows it: a comma and the next
// item or member ("[\"/p?ksid=\", \" ok\"]", "[\"/p?ksid=\", 3]"), or a closing bracket and what may follow
// one. No key holds a comma or a bracket, so no key is read as the inside of quotes that start so.
bool ValueReader::closesJsonString(int quote) const
{
    if (text_.at(quote) != QLatin1Char('"') || !writtenAsEnclosing(quote))
        return false;
    const int size = static_cast<int>(text_.size());
    int next = skipSpaces(text_, quote + 1);
    if (next == size)
        return false;
    const QChar c = text_.at(next);
    next = skipBlanks(text_, next + 1);
    if (c == QLatin1Char('}') || c == QLatin1Char(']'))
        return next == size || isOneOf(text_.at(next), u",}]");
    if (c != QLatin1Char(',') || next == size)
        return false;
    const QStringView item = text_.mid(next);
    return isOneOf(item.front(), u"\"{[-0123456789") || item.startsWith(QLatin1String("true"))
        || item.startsWith(QLatin1String("false")) || item.startsWith(QLatin1String("null"));
}

// Whether a quote that a deeper reading reads opens the value at `start`: a key may start after it
// ("ksid=\\\"K\\\"" in a JSON string), or the same quote closes it at once ("ksid=\\\"\\\"").
bool ValueReader::opensEscapedQuote(int start) const
{
    const int size = static_cast<int>(text_.size());
    int quote = start;
    while (quote < size && text_.at(quote) == QLatin1Char('\\'))
        ++quote;
    if (quote == start || quote + 1 >= size || !isQuote(text_.at(quote)))
        return false;
    const QStringView opening = text_.mid(start, quote + 1 - start);
    return mayStartKey(readCharacter(text_, quote + 1)) || text_.mid(quote + 1).startsWith(opening);
}

// Where the closing quote of a key's value written in quotes from `open` stands: the next quote of its kind
// written as it is, not escaped by a backslash, on the same line and in the string and query's value the name
// stands in, and followed as endsQuoted says; else -1, and the value is read as bare words. Where an escape
// that the next level reads stands before what stopped the reading, or right after a closing quote that
// endsQuoted does not take, kDeferred: the next level reads the value as its reader does.
int ValueReader::quotedValueEnd(int open) const
{
    const int size = static_cast<int>(text_.size());
    const QChar quote = text_.at(open);
    const int width = written(open);
    bool escapes = false;
    for (int position = open + 1; position < size; ++position) {
        const QChar c = text_.at(position);
        if (c == quote && written(position) == width) {
            if (endsQuoted(position))
                return position;
            // What follows may end the value once read ("'K'.\\\"" in a JSON string in a string).
            const int next = position + 1 < size && text_.at(position + 1) == QLatin1Char('.') ? position + 2
                                                                                               : position + 1;
            escapes = escapes || (next < size && startsEscape(text_, next));
            break;
        }
        if (isLineBreak(c) || endsString(position) || endsQueryValue(position))
            break;
        escapes = escapes || startsEscape(text_, position);
        if (escapesInQuotes(position, quote, width))
            ++position;
    }
    return escapes ? kDeferred : -1;
}

bool ValueReader::writtenAsEnclosing(int quote) const
{
    return enclosing_.lastWritten(text_.at(quote), written(quote)) >= 0;
}

// A quote in a parameter's value closes the string the name stands in as above (an apostrophe only in a
// query); in a query a blank may follow it too: the blank would end the value, so no more than the quote
// is ever left to it.
bool ValueReader::closesParameter(int quote) const
{
    if (text_.at(quote) == QLatin1Char('\'') && !inQuery(form_))
        return false;
    if (mayCloseEnclosing(quote))
        return true;
    if (!writtenAsEnclosing(quote))
        return false;
    // An address in quotes may end a sentence or stand before a bar too ("see '/p?ksid=K'.",
    // "msg=\"/p?ksid=K\"|next").
    const int next = quote + 1;
    if (next < text_.size() && isBlank(text_.at(next)))
        return inQuery(form_);
    return endsQuoted(quote);
}

// A quote that may close the string the name stands in opens one only where its own closing quote is
// followed as a closing quote is too (",x" as a value).
bool ValueReader::opensString(int quote) const
{
    if (!mayCloseEnclosing(quote))
        return true;
    const int close = closingQuote(quote);
    return close < text_.size() && followsString(text_, close + 1);
}

// Where the closing quote of the string opened at `open` is, or the text's end: the next quote of its kind
// written as it is and not escaped by a backslash written so too. A quote or backslash written otherwise
// ("%22", "%5C" where the string opened with "\"") belongs to another level's reading and is a character
// of this string.
int ValueReader::closingQuote(int open) const
{
    const int size = static_cast<int>(text_.size());
    const QChar quote = text_.at(open);
    const int width = written(open);
    for (int position = open + 1; position < size; ++position) {
        const QChar c = text_.at(position);
        if (c == quote && written(position) == width)
            return position;
        if (c == QLatin1Char('\\') && written(position) == width)
            ++position;
    }
    return size;
}

// Brackets count only where written as the opening one is, and strings only where their quotes are
// written as the first inside is, for the same reason as a string's quotes: a level's brackets stand as
// they are, its quotes escaped as deep as the level.
int ValueReader::bracketsEnd(int open) const
{
    const int size = static_cast<int>(text_.size());
    const int width = written(open);
    int quoteWidth = -1;
    int depth = 0;
    for (int position = open; position < size;) {
        const QChar c = text_.at(position);
        if (c == QLatin1Char('"') && quoteWidth < 0)
            quoteWidth = written(position);
        if (c == QLatin1Char('"') && written(position) == quoteWidth) {
            position = afterQuote(text_, closingQuote(position));
            continue;
        }
        if (written(position) == width) {
            if (c == QLatin1Char('{') || c == QLatin1Char('['))
                ++depth;
            else if ((c == QLatin1Char('}') || c == QLatin1Char(']')) && --depth == 0)
                return position + 1;
        }
        ++position;
    }
    return size;
}

// The end of bare words and quoted strings from `position`, where the value so far ends at `end`; blanks
// after the last word are not part of it.
int ValueReader::wordsEnd(int position, int end) const
{
    while (position < text_.size()) {
        const QChar c = text_.at(position);
        if (isParameter(form_) && isQuote(c) && closesParameter(position))
            break;
        // A header's value is the rest of its line, quotes and all; a parameter's holds them as characters.
        if (isQuote(c) && form_ != ValueForm::Header && !isParameter(form_)) {
            if (!opensString(position))
                break;
            position = afterQuote(text_, closingQuote(position));
            end = position;
            continue;
        }
        // A backslash that escapes nothing ("\u" without four hex digits) stays one at every level.
        const bool literalBackslash = c == QLatin1Char('\\') && !startsEscape(text_, position);
        if ((endsBare(position) && !literalBackslash) || endsHeaderString(position))
            break;
        ++position;
        if (!isBlank(c))
            end = position;
    }
    return end;
}

// The rest of the string that holds a header's line: up to its closing quote, written as its opening one
// is and not escaped by a backslash written so, or the line's end. What it escapes is read as it stands, as
// the reader of the string's text reads the header.
int ValueReader::stringsRest(int start) const
{
    const int opening = std::max(enclosing_.doubleQuote, enclosing_.apostrophe);
    const QChar quote = opening >= 0 ? text_.at(opening) : QChar();
    const int width = opening >= 0 ? written(opening) : -1;
    int end = start;
    for (int position = start; position < text_.size() && !isLineBreak(text_.at(position)); ++position) {
        const QChar c = text_.at(position);
        if (c == quote && written(position) == width)
            break;
        if (c == QLatin1Char('\\') && written(position) == width && position + 1 < text_.size())
            ++position;
        if (!isBlank(text_.at(position)))
            end = position + 1;
    }
    return end;
}

ValueExtent ValueReader::from(int start) const
{
    const QChar first = text_.at(start);
    // A key's value in quotes where bare words would be read: the inside of the quotes. Also where its
    // opening quote could close the string the name stands in ("a \"b\" ksid=\",K\""): read so, the value
    // would be empty and its inside kept.
    // A value whose opening quote is escaped here is read where that quote is read as one, as the reader of
    // the string's text reads it.
    if (form_ != ValueForm::Member && opensEscapedQuote(start))
        return { start, start, -1, -1, true };
    // A quote that closes a JSON string before the next item is none of them ("[\"/p?ksid=\",\" ok\"]").
    const bool quotable = form_ == ValueForm::Cookie ? first == QLatin1Char('"')
                                                     : form_ != ValueForm::Member && isQuote(first);
    if (quotable && !closesJsonString(start)) {
        const int close = quotedValueEnd(start);
        if (close == kDeferred)
            return { start, start, -1, -1, true };
        if (close >= 0)
            return { start, close + 1, start + 1, close };
    }
    // A header's value is the rest of its line, quotes and brackets and all.
    if (form_ == ValueForm::Header)
        return { start, wordsEnd(start, start) };
    if (form_ == ValueForm::HeaderInString && !(isQuote(first) && opensString(start)))
        return { start, stringsRest(start) };
    if (!isParameter(form_) && isQuote(first) && opensString(start)) {
        const int close = closingQuote(start);
        const int end = afterQuote(text_, close);
        if (followsString(text_, end))
            return { start, end, start + 1, close };
        return { start, wordsEnd(end, end) };
    }
    if (!isParameter(form_) && (first == QLatin1Char('{') || first == QLatin1Char('[')))
        return { start, bracketsEnd(start) };
    // A cookie's value in quotes is read whole, to its closing quote on its line.
    if (form_ == ValueForm::Cookie && first == QLatin1Char('"') && !mayCloseEnclosing(start)) {
        int close = start + 1;
        while (close < text_.size() && text_.at(close) != QLatin1Char('"')
            && !endsBareValue(text_.at(close), form_))
            ++close;
        const int end = close < text_.size() && text_.at(close) == QLatin1Char('"') ? close + 1 : close;
        return { start, wordsEnd(end, end) };
    }
    return { start, wordsEnd(start, start) };
}

} // namespace

void EnclosingQuotes::note(QChar quote, int width, int position)
{
    if (quote == QLatin1Char('"'))
        doubleQuote = position;
    else
        apostrophe = position;
    auto& ways = writings_[quote == QLatin1Char('"') ? 0 : 1];
    // The way this one is written, else the way noted longest ago gives way to it.
    Writing* replaced = &ways[0];
    for (Writing& way : ways) {
        if (way.width == width) {
            replaced = &way;
            break;
        }
        if (way.position < replaced->position)
            replaced = &way;
    }
    *replaced = { width, position };
}

int EnclosingQuotes::lastWritten(QChar quote, int width) const
{
    for (const Writing& way : writings_[quote == QLatin1Char('"') ? 0 : 1]) {
        if (way.width == width)
            return way.position;
    }
    return -1;
}

void EnclosingQuotes::onlyDoubleQuote(int position, int width)
{
    *this = EnclosingQuotes();
    if (position >= 0)
        note(QLatin1Char('"'), width, position);
}

ValueExtent valueAt(const Level& level, int start, ValueForm form, const EnclosingQuotes& enclosing,
    const ValueBounds& bounds)
{
    return ValueReader(level, form, enclosing, bounds).from(start);
}

} // namespace toolbox::ksid
