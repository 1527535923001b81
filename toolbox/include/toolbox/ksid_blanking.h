#pragma once

#include <QString>

namespace toolbox {

// How a login key leaves a text on its way to the log: its value becomes the empty text, or the
// member is left out.
enum class KsidMasking { Blank, LeaveOut };

// A copy of a text fit for the log, with every login key of a profile masked and the rest of the text as
// it was written. The name is "ksid" in any letter case, with any of its letters percent-encoded or
// JSON-escaped ("k\u0073id", "k\sid", "%6Bsid"), not as the end of a longer name ("my_ksid"). Wherever it
// is followed by quotes or blanks and then ":" or "=" (a JSON member, a script's object, a URL's query, a
// cookie, a header, YAML, INI and SQL lines), the value after it is masked: a string's inside, an object or
// array whole, else the words up to what ends the value where it stands: a query's at "&", ";", "#" or a
// blank, a cookie's at ";", a member's also at "," or a closing bracket, a header's at its line's end (in a
// string, also after a line break escaped in it, at the string's end; as a query's value, "?q=ksid:K&y=1",
// also after a line break percent-encoded in it, where that value ends, as does an assignment in it,
// "?n=a%20ksid%20%3D%20K&y=1"), each at a line's end too. A value in quotes on its line, after ":" or "="
// outside a JSON member ("UPDATE profile SET ksid='K' WHERE", "ksid: \"K\"", "ksid = 'K' AND",
// "note ksid: \"K\" ok"), is the text inside its quotes, as a string is: masked there, with the quotes and
// what follows kept, and taken out elsewhere as that text. Inside a JSON string it is read as at the top of
// the string's text: its quotes the string's escaped quotes or apostrophes, escaped quotes inside it read
// as the string's reader reads them, and the string's closing quote ending its line as a text's end does
// ("{\"m\":\"ksid=\\\"K\\\" ok\"}", "{\"p\":\"ksid='K'\"}"); in a query's value it ends where that value
// ends. A quote that closes a JSON string before the next item opens no value
// ("[\"/p?ksid=\", \" (retry)\"]"), and a cookie header in a string ends with that string. The text is read
// as it stands
// and with its escapes read once, twice, up to seven times, JSON escapes and percent-encoding alike
// (records travel as JSON texts inside strings, addresses percent-encoded inside queries, each inside the
// other), each reading whole, so a text that pairs its quotes the wrong way round (cut at its start, an
// inch mark) is masked all the same. A backslash that a percent-encoding gives escapes a character that
// the reading before gave by a JSON escape only a reading later, as the reader of the encoded text does:
// "%5C" in a string of JSON held in a JSON string leaves that string's closing quote to it.
// What follows a name is read at every reading, and a value ends where
// the shallowest reading that reads its name and separator ends it (a query's value at a "&" or "#" written
// as such, not at an encoded "%26", which a server reads as part of the value; a string at its closing
// quote, whatever a deeper reading makes of its escapes); only a value that stops at an escape goes on at
// the next reading.
// A query's value in a quoted string ends at the string's closing quote: "msg=\"GET /p?ksid=K\" status=200",
// "url='/p?ksid=K', next", "see '/p?ksid=K'. Then", "msg=\"/p?ksid=K\"|next", and
// "{\"u\":\"/p?q=%22a%22&next=%2Fo%3Fksid%3DK\",\"page\":2}", where the quote that closes it is written as
// the string's opening quote, not as the "%22" between them.
// Blank takes out a string value's inside; any other value of a JSON member (a number, true, null, an
// object, an array) becomes "", written as the member's name's opening quote is ("%22%22" in percent-encoded
// JSON), so that JSON stays JSON at every reading; elsewhere it is taken out (with its separator where the
// value stood on a later line or a string or bracket follows it, so that no later word becomes the value).
// LeaveOut takes out a JSON member with one comma where it stands between "{" or "," and "}" or ",", and
// blanks elsewhere; members side by side go as one, with one comma, and members that are all of their
// object go with the blanks before them, so that what stays is the JSON without them as a writer lays it
// out. Where a percent-encoding was read, a "+" is a blank, as a form's reader decodes it.
// Failing closed: where escapes are left after the seventh reading and a deeper reading could spell the
// name and a separator with them ("\\u006Bsid=", "%25256Bsid="), or a value still stops at an escape at
// the seventh reading, the text from the start of the run of non-blank characters that holds that name (and
// a separator before it, so that the note is no value) to the end of its line is replaced by a note of its
// length; escapes that can spell no name (a line of backslashes in a
// note) are kept as they are. A text whose masking changes when masked again (crafted only) is replaced
// whole by such a note.
// Bounds, whatever the text: time and memory grow in proportion to its length (at most four rounds of
// eight linear readings and a pass for the known keys, no recursion; two reading buffers of the text's
// size, which the thread keeps for its next maskings until a text a quarter their size or less follows one
// of a mebibyte or more), at a flat cost per character; the copy is never
// longer than twice the text (a one-character value written as "") plus 64 characters; masking a masked copy
// changes nothing. A text without the key comes back as it was. Safe to call from any thread.
QString maskKsid(const QString& text, KsidMasking masking);

// maskKsid with KsidMasking::Blank.
QString blankKsid(const QString& text);

// A second line of defence that depends on no spelling of the name: every masking from now on takes the
// key out wherever it stands in a text, as written, JSON-escaped once, twice or three times, or
// percent-encoded in either hex case (with the JSON escape it stands in, if any: the backslash of "\n"
// before a key that starts with "n" goes with it), as it does with each value it finds under the name in the
// text it masks. For the keys the programs hold: each profile's stored key, where it is read or written. Only
// a text of a key's shape is remembered, and only such a value found under the name is taken out elsewhere;
// any other is passed over (it is still masked where it stands under the name). A key's shape: 8 to 512
// characters of printable ASCII, holding at least one letter and one digit, no blank and none of JSON's "{",
// "}", "[", "]", "," and ":", neither starting nor ending with a quote or a backslash. So no word of a text
// ("password"), no number ("12345678"), nothing a program prints for a missing value
// ("undefined", "[object Object]") and nothing that could match a JSON text's structure is taken out
// wherever it stands.
// The last 32 keys remembered are kept; remembering a key again makes it the newest, so the key in use is
// never the one dropped. Safe to call from any thread.
void rememberKsid(const QString& key);

} // namespace toolbox
