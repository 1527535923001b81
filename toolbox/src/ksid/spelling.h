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

// A character that, before the name, makes it part of a longer one ("my_ksid", "x-ksid").
bool continuesName(QChar c);

// Where the key's name written from `position` ends, or -1 when it is not written there: "ksid" in any
// letter case, each letter also percent-encoded.
int nameEnd(QStringView text, int position);

bool isQuote(QChar c);

bool isLineBreak(QChar c);

// The first position from `position` that holds no space or tab.
int skipSpaces(QStringView text, int position);

// The first position from `position` that holds no white space of any kind.
int skipBlanks(QStringView text, int position);

} // namespace toolbox::ksid
