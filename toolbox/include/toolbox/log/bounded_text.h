#pragma once

#include <QString>

namespace toolbox::log {

// The most characters an entry keeps of a text it quotes. Pages hand over texts of megabytes (a value to
// store, an order), and a call quotes its texts in several entries of each program it passes: kept whole,
// one page call wrote tens of megabytes. The start says what the text was, its length how large.
constexpr int kQuotedTextChars = 2048;

// The text whole when it has at most `limit` characters; else its first `limit` characters and a note of
// how many it has in all: "…<N chars in all>". A character is one of the text's code points: a pair of
// surrogates counts as one and is never cut apart. Cut only a masked text (toolbox::blankKsid), never mask
// a cut one: a login key that straddles the cut would keep its start where the masking no longer sees the
// whole key. The log cuts each item and each entry this way.
QString boundedText(const QString& text, int limit);

} // namespace toolbox::log
