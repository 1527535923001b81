#pragma once

#include <QString>

namespace hostos {

// Whether only this user can make, rename or remove names in the folder and enter it: the folder itself (a
// link in its place is refused, never followed) is a folder of the user's own; one that other accounts may
// enter or change is narrowed to its owner first. Empty when so, else why not ("<folder>: <reason>").
// Any thread.
QString whyNotPrivateFolder(const QString& folder);

// The same of the folder made for the owner only first when missing (its parent must exist). Any thread.
QString whyNotMadePrivateFolder(const QString& folder);

} // namespace hostos
