#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace toolbox::ksid {

// A text as one more reader of its JSON escapes gets it, with where each of its characters is written in
// the logged text, so that a change found at any level can be made in the logged text.
struct Level
{
    QString text;
    // origin[i] is where character i starts in the logged text; origin[text.size()] is its end.
    std::vector<int> origin;
    // How many times the logged text's escapes were read to give this text.
    int depth = 0;
};

// The logged text itself, read no times.
Level loggedLevel(const QString& logged);

// The level with every JSON escape read once, as Qt's JSON reader reads them: an escaped character it
// does not know reads as that character ("\s" is "s"); what is no whole escape stays as it is written.
// Strings and the text between them are read alike, as a reader who takes any stretch for a JSON string's
// inside would read it.
Level nextLevel(const Level& level);

// Where the first escape that reading the text once more would read begins, or -1.
int firstEscape(QStringView text);

// The empty JSON string "" as it is written `depth` levels of escaping down in the logged text.
QString emptyStringWritten(int depth);

} // namespace toolbox::ksid
