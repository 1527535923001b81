#pragma once

#include <QString>

namespace toolbox {

// Creates the folder with every missing parent, each 0700 from the moment it exists (no chmod
// afterwards: the folder is never open to other accounts), and narrows an existing folder of this
// user to 0700: folders made by earlier versions let every local account list the profiles and the
// cached sites. Parents that already exist keep their mode. True when the folder exists at the end.
// Safe to call from any thread.
bool makeUserFolder(const QString& path);

} // namespace toolbox
