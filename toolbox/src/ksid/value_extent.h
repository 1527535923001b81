#pragma once

#include "ksid/escape_levels.h"

#include <QStringView>

#include <array>

namespace toolbox::ksid {

// Where the value written after the key's name and its separator lies in one level of a text.
struct ValueExtent
{
    int start;
    // After the value, its closing quote included.
    int end;
    // A value that is one quoted string: the inside of its quotes; -1 for any other value.
    int contentStart = -1;
    int contentEnd = -1;
    // A value in quotes that holds an escape this level cannot read as the value's reader does ("'a\\\\'b'"
    // in a JSON string, which holds "'a\\'b'"): empty here, and read at the next level.
    bool deferred = false;

    bool isString() const { return contentStart >= 0; }
};

// What the name and separator stand in, which tells what ends a bare value: a query, form or cookie
// ("ksid="), whose value a server reads up to "&", ";", "#", a blank or a line's end, quotes and all; a
// member of JSON ("\"ksid\":"), whose value ends at "," or a closing bracket too; a script's member or a
// word of prose ("{ksid: 'K'}", "note ksid: \"K\" ok"), whose value ends so too; a
// header ("ksid:" at a line's start, or as a query's value), whose value is the rest of the line; a
// header's line in a string ("ksid:" right after the quote that opens it), whose value is the rest of the
// string, escapes and all.
// A cookie's ("ksid=" on a line that names a cookie header) ends only at ";" or the line's end: a server
// trims the blanks around a cookie's value and reads what follows them as the value.
// An assignment ("ksid = value", blanks around the "=") runs to its line's end, as a query's value does to
// its separators.
// A header's line as a query's value ("?q=ksid:value&y=1", "%3Dksid:", after a line break or an
// assignment's blanks a percent-encoding gave) ends where that query's value ends, as the server that
// decodes the query hands the header on: at a separator a query's reader reads as one (not at one a
// percent-encoding gave, which it decodes into the value, unless the "=" before the name was given so too),
// or at the closing quote of the string it stands in. A header's line after a line break a JSON escape gave
// ends where the string that holds it ends.
enum class ValueForm { Query, Cookie, Member, Script, Header, HeaderInString, Assignment, HeaderInQuery };

// The value from `start`, the first character after the separator and its blanks:
// - but in a JSON member, a value in quotes ("ksid='K' AND", "ksid: \"K\"", "note ksid: 'K' ok") that
//   closes on its line and in the string and query's value the name stands in, before a blank, the line's
//   or text's end, ",", ";", "&", ")", "]", "}", ">", "|", a "." that ends a sentence, or the closing quote
//   of the string the name stands in, written otherwise than the value's ("ksid='K'" as a JSON string), as
//   the text's end at the top of a text: the inside of its quotes, which is all a key can be there (a key
//   holds no blank nor comma), the quotes and what follows them kept. A backslash escapes the character
//   after it, in apostrophes however it is written. A cookie's only in double quotes, as its reader takes
//   quotes; the others' in either (a header's line may be YAML's). Where the value's opening quote is
//   escaped ("ksid=\\\"K\\\"" in a JSON string), or an escape stands in it or after it before the reading
//   stops, the next level reads it, as the reader of the string's text does. Not where the opening quote
//   closes a JSON string before the next item ("[\"/p?ksid=\", 3]"), as the others below;
// - in a query, cookie or assignment, the characters up to what ends it, or up to a quote that closes the
//   string the name stands in ("/p?ksid=" in a JSON string): a double quote (in a query an apostrophe
//   too) written as the last quote of its kind before the name that is written so, and followed by what
//   follows a closing quote (",", ":", "}", "]", ")", ">", ";", "&", "|", a "." that ends a sentence, a line
//   break or nothing; in a query a blank too, as in "msg=\"GET /p?ksid=K\" status=200", where the blank
//   would end the value anyway). Any other quote is a character of the value, as a server reads it, but
//   for a cookie's opening quote, which is read to its closing quote;
// - elsewhere a quoted string ("..." or '...', a backslash escaping the character after it), to its
//   closing quote or the text's end. A quote that may close the string the name stands in (as above)
//   does so unless its own closing quote is followed so too (",x" as a value);
// - an object or array, to its closing bracket or the text's end;
// - else bare words and quoted strings up to a line break or a character that ends the value in its form
//   (a backslash too, but in a header's line: the next level reads what it escapes), so that emptying it
//   never makes the next word read as the value.
// The value is read as the level writes it, as a server reads a query: it ends at a "&" or "#" written
// so, not at one it holds percent-encoded ("%26"), which the next level reads. An empty extent
// (end == start) holds no value.
// `enclosing` holds where the quotes before the name stand: the last of each kind, and the last of each
// kind written in each of a few ways ("\"", "\\\"", "%22"), so that a quote after a query's value is
// matched with the opening quote of the string it closes, written as it is, even where a quote written
// otherwise stands between them ("{\"u\":\"/p?q=%22a%22&ksid=K\"}" read once). Filled left to right.
class EnclosingQuotes
{
public:
    int doubleQuote = -1;
    int apostrophe = -1;

    // Notes the quote at `position`, written with `width` characters of the logged text.
    void note(QChar quote, int width, int position);
    // The last quote of the kind written with `width` characters, or -1 where none of the few ways noted is.
    int lastWritten(QChar quote, int width) const;
    // Forgets all quotes but the double quote at `position` (-1 for none), written with `width` characters.
    void onlyDoubleQuote(int position, int width);

private:
    struct Writing
    {
        int width = 0;
        int position = -1;
    };
    static constexpr int kWays = 4;
    // Double quotes, then apostrophes.
    std::array<std::array<Writing, kWays>, 2> writings_ {};
};

// What tells where a value ends beside its form.
struct ValueBounds
{
    // For a header's line in a query's value: whether a separator a percent-encoding gave ends it too (the
    // "=" before the name was given so).
    bool encodedSeparators = false;
    // For a header's line after a line break that a JSON escape gave ("{\"a\":\"cfg:\\nksid: K\"}"): the
    // reading of that escape. The line stands in a string, which ends at a double quote a shallower reading
    // gave, and so does the value. 0 elsewhere.
    int stringDepth = 0;
    // The separator was given by a percent-encoding: the name stands in a query's value, which a "&", "#" or
    // blank written as such ends, and so every value in it.
    bool inQueryValue = false;
};

ValueExtent valueAt(const Level& level, int start, ValueForm form, const EnclosingQuotes& enclosing,
    const ValueBounds& bounds = ValueBounds());

} // namespace toolbox::ksid
