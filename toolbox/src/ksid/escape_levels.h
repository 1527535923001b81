#pragma once

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

namespace toolbox::ksid {

// A text as one more reader of its escapes gets it, with where each of its characters is written in the
// logged text, so that a change found at any level can be made in the logged text.
struct Level
{
    QStringView text;
    // origins[i] is where character i starts in the logged text; origins[text.size()] is its end. None for
    // the logged text itself, where each character stands where it is.
    const int* origins = nullptr;
    // How many times the logged text's escapes were read to give this text.
    int depth = 0;

    int origin(int position) const { return origins != nullptr ? origins[position] : position; }
};

// The readings of the texts of one masking, in two buffers kept from one reading and round to the next: a
// reading is never longer than the text it reads, so the buffers are allocated once, when the first text
// with an escape is read, for the longest text of the masking. A level lasts until the next but one is read.
class Readings
{
public:
    explicit Readings(int longestText)
        : capacity_(longestText + 1)
    {
    }

    // The logged text itself, read no times.
    static Level logged(QStringView text) { return { text, nullptr, 0 }; }

    // The level with every escape read once: JSON escapes as Qt's JSON reader reads them (an escaped
    // character it does not know reads as that character: "\s" is "s") and "%XX" as a URL's reader does.
    // What is no whole escape stays as it is written. Strings and the text between them are read alike,
    // as a reader who takes any stretch for a JSON string's inside or a query's value would read it.
    Level next(const Level& level);

private:
    // A level's characters and where each starts in the logged text. Allocated once for the whole masking,
    // so that none is given back and taken again, and not at all for a short text.
    struct Buffer
    {
        QVarLengthArray<char16_t, 256> text;
        QVarLengthArray<int, 256> origins;
    };

    int capacity_;
    Buffer buffers_[2];
};

// Whether an escape that reading the text once more would read begins at `position`.
bool startsEscape(QStringView text, int position);

// Where the first escape that reading the text once more would read begins, or -1.
int firstEscape(QStringView text);

// Where the last such escape begins, or -1.
int lastEscape(QStringView text);

// The empty JSON string "" as it is written `depth` levels of escaping down in the logged text.
QString emptyStringWritten(int depth);

} // namespace toolbox::ksid
