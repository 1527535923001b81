#pragma once

#include <QChar>
#include <QStringView>

namespace toolbox::ksid {

// One character as a URL may write it: itself, or "%XX".
struct Unit
{
    QChar character;
    int end;
};

Unit unitAt(QStringView text, int position);

// The character written before `position` as a URL may write it, or a space at the text's start.
QChar unitBefore(QStringView text, int position);

// The Kelvin sign, the one character beyond ASCII that folds to "k": the name may be written from it, from
// "k" or "K", or from the "%" of an encoding.
constexpr char16_t kKelvinSign = 0x212A;

// A character that, before the name, makes it part of a longer one ("my_ksid", "x-ksid").
bool continuesName(QChar c);

// Where the key's name written from `position` ends, or -1 when it is not written there: "ksid" in any
// letter case, each letter also percent-encoded.
int nameEnd(QStringView text, int position);

inline bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

bool isLineBreak(QChar c);

// White space of ASCII: a character above it that a reading gave ("%85", "%A0") is a byte of a longer
// character to a server and a character of a value to the masking.
inline bool isBlank(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || (u >= '\t' && u <= '\r');
}

// The first position from `position` that holds no space or tab.
int skipSpaces(QStringView text, int position);

// The first position back from `position` after which only spaces and tabs stand before it.
int skipSpacesBack(QStringView text, int position);

// The first position from `position` that holds a line break or no blank.
int skipBlanksOnLine(QStringView text, int position);

// The first position from `position` that holds no blank.
int skipBlanks(QStringView text, int position);

} // namespace toolbox::ksid
