#pragma once

#include <QString>

#include <vector>

namespace replaced_masking::ksid {

// One change to a text: the characters from start up to end become the replacement.
struct TextEdit
{
    int start;
    int end;
    QString replacement;
};
using TextEdits = std::vector<TextEdit>;

// The text with the edits made, in one pass. Edits that overlap join into one that takes out all they
// cover, with the replacement of the first: two ways of finding the same value must not leave half of it.
QString applied(const QString& text, TextEdits edits);

} // namespace replaced_masking::ksid
