#pragma once

#include <QString>

namespace storeops::utility {

// Removes the folder with everything in it; false when it is missing or can't be removed.
bool removeCacheFolder(const QString& folder);
// Empties the folder but keeps "Cookies" and "Cookies-journal", set aside meanwhile in a private
// temporary folder that is gone afterwards. False, with the folder as it was, when it is missing,
// a cookie file can't be set aside, or the folder can't be removed.
bool cleanCacheFolder(const QString& folder);

} // namespace storeops::utility
