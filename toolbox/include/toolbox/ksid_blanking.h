#pragma once

#include <QString>

namespace toolbox {

// How a login key leaves a text on its way to the log: its value becomes the empty text, or the
// member is left out.
enum class KsidMasking { Blank, LeaveOut };

// A copy of a text fit for the log, with every login key of a profile masked and the rest of the text as
// it was written. Masked are:
// - every JSON member whose name reads as "ksid" in any letter case, however its letters are escaped
//   ("k\u0073id", "k\sid"), at any depth, and inside strings that themselves hold JSON at any level of
//   escaping (records travel as JSON texts inside requests and replies), also where the text is cut or is
//   no JSON at all;
// - the value of "ksid=" and "ksid:" where a URL's query, a cookie header, a header or a script writes it
//   ("?ksid=&a=1", "Cookie: ksid=; b=2"), with the name's letters also percent-encoded or JSON-escaped,
//   in plain text and inside every JSON string and member name.
// Blank empties the value (a value that is no string becomes ""); LeaveOut removes the member with its
// comma, and blanks where there is no member. Only the masked values change: a text without the key comes
// back as it was. Time and memory grow with the text's length times its levels of string escaping (at
// most log2 of its length); a text nested however deep is read without recursing into its brackets.
// Safe to call from any thread.
QString maskKsid(const QString& text, KsidMasking masking);

// maskKsid with KsidMasking::Blank.
QString blankKsid(const QString& text);

} // namespace toolbox
