#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace replaced_masking::ksid {

// A text with its JSON escapes read as Qt's JSON reader reads them, which takes an escaped character
// it does not know as that character ("\s" is "s"). What is not a whole escape stays as it is written.
QString readJsonEscapes(QStringView written);

// Where the characters at the given positions of the read text start in the written text, so that a
// change found in the read text can be made in the written one. The positions are sorted and at most
// the read text's length, which stands for the written text's end.
std::vector<int> writtenPositions(QStringView written, const std::vector<int>& readPositions);

// The text written as the inside of a JSON string.
QString jsonEscaped(const QString& text);

} // namespace replaced_masking::ksid
