#pragma once

#include <QString>
#include <QVariant>

namespace toolbox::log {

// The most characters an entry keeps of a text it quotes. Pages hand over texts of megabytes (a value to
// store, an order), and a call quotes its texts in several entries of each program it passes: kept whole,
// one page call wrote tens of megabytes. The start says what the text was, its length how large.
constexpr int kQuotedTextChars = 2048;
// The most characters of one entry's content: room for the bounded texts of any entry the programs write.
constexpr int kEntryTextChars = 16 * kQuotedTextChars;

// The text a value stands as in a log entry.
QString valueText(const QVariant& value);

// The text whole when it has at most limit characters; else its first characters (never half of a
// surrogate pair) and a note of its length: "…<N chars in all>". The cut never runs before any masking:
// callers mask the whole text, so what is kept holds no part of a login key.
QString boundedText(const QString& text, int limit);

} // namespace toolbox::log
