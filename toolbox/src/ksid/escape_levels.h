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
    // The logged text the level was read from.
    QStringView logged;
    // origins[i] is where character i starts in the logged text; origins[text.size()] is its end. None for
    // the logged text itself, where each character stands where it is.
    const int* origins = nullptr;
    // marks[i] tells how character i was read: kPercentRead where a percent-encoding went into it at any
    // reading, and in the other bits the depth of the reading whose JSON escape last gave it (0 for none).
    // None for the logged text, which holds no character read.
    const unsigned char* marks = nullptr;
    // How many times the logged text's escapes were read to give this text.
    int depth = 0;
    // Whether the text holds a "\\" or "%", which may start an escape that a further reading reads. The
    // logged text is taken to.
    bool mayHoldEscape = true;
    // Whether any reading that gave the text read a percent-encoding: where none did, every mark is passed
    // over.
    bool percentRead = false;

    int origin(int position) const { return origins != nullptr ? origins[position] : position; }
    // How many characters of the logged text write character `position`, and those characters.
    int written(int position) const { return origin(position + 1) - origin(position); }
    QStringView writing(int position) const { return logged.mid(origin(position), written(position)); }
};

constexpr unsigned char kPercentRead = 0x80;

// The readings of the texts of a thread's maskings, in two buffers kept from one reading, round and masking
// to the next: a reading is never longer than the text it reads, so the buffers grow only for a longer
// text than any before, and are given back only where one far shorter follows a long one. Memory that
// stays from call to call is not mapped afresh and faulted in by every masking of a large text. A level
// lasts until the next but one is read.
class Readings
{
public:
    // The logged text itself, read no times.
    static Level logged(QStringView text) { return { text, text, nullptr, nullptr, 0, true, false }; }

    // The buffers of the calling thread, sized for a masking of the text.
    static Readings& forText(QStringView text);

    // The level with every escape read once: JSON escapes as Qt's JSON reader reads them (an escaped
    // character it does not know reads as that character: "\s" is "s") and "%XX" as a URL's reader does.
    // What is no whole escape stays as it is written. Strings and the text between them are read alike,
    // as a reader who takes any stretch for a JSON string's inside or a query's value would read it.
    // But a backslash that a percent-encoding gave is not read with a character that the last reading's
    // JSON escape gave ("%5C\\\"" two readings down in JSON): no reader reads the two at once, and
    // read together they would take the closing quote of a JSON string one reading deeper. The two are
    // read together a reading later, as the reader of what the percent-encoding holds would.
    Level next(const Level& level);

private:
    // Where the buffer the level is not read from starts in the arrays below.
    int otherBuffer(const Level& level) const;

    // The longest level read so far, and one more: no text is longer than a QString may be, so twice this
    // is an int.
    int capacity_ = 0;
    // The two buffers one after the other: the characters of each, and where each starts in the logged
    // text. One allocation each for the whole masking, as few as glibc does not give back at its end, so
    // that a call never has its memory given back and taken again between readings and rounds; none for a
    // short text.
    QVarLengthArray<char16_t, 512> texts_;
    QVarLengthArray<int, 512> origins_;
    QVarLengthArray<unsigned char, 512> marks_;
};

// Whether the escape at `position` is a backslash that a percent-encoding gave before a character that the
// last reading's JSON escape gave: the next reading leaves it to the one after.
bool readLater(const Level& level, int position);

// Whether a percent-encoding went into any character of the level from `from` to `to`.
bool anyPercentRead(const Level& level, int from, int to);

// Whether an escape that reading the text once more would read begins at `position`.
bool startsEscape(QStringView text, int position);

// The character that reading the text once more reads from `position`.
QChar readCharacter(QStringView text, int position);

// Where the first escape that reading the text once more would read begins, or -1.
int firstEscape(QStringView text);

// Where the last such escape begins, or -1.
int lastEscape(QStringView text);

} // namespace toolbox::ksid
