#pragma once

#include <QString>

namespace storeops {

// The resource packs in the program folder's "Resources" folder.
QString sorbanePakPath();
QString driversPakPath();

} // namespace storeops
