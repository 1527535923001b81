#pragma once

#include <QString>

namespace toolbox::utility_structs {

// One file of the program's resources folder that the server manages, with the SHA-1 of its
// content as upper-case hexadecimal text.
struct ResourceFileInfo
{
    QString filename;
    QString sha1;
};

} // namespace toolbox::utility_structs
