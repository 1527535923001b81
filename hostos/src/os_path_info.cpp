/*
 * Looks up the first standard temporary, shared application-data and desktop folders once, at
 * construction, and hands out a single instance shared by the whole process.
 */
#include "hostos/os_path_info.h"

#include <QStandardPaths>

namespace hostos {
namespace {

QString firstLocation(QStandardPaths::StandardLocation location)
{
    const QStringList locations = QStandardPaths::standardLocations(location);
    // A location with no entries gives a null string rather than an error.
    return locations.isEmpty() ? QString() : locations.first();
}

} // namespace

OSPathInfo::OSPathInfo()
    : dirTemp_(firstLocation(QStandardPaths::TempLocation))
    , dirAppdata_(firstLocation(QStandardPaths::GenericDataLocation))
    , dirDesktop_(firstLocation(QStandardPaths::DesktopLocation))
{
}

common::RefPtr<OSPathInfo> oSPathInfo()
{
    // A function-local static is built on the first call, thread-safely under C++11, and shared by
    // every later caller.
    static const common::RefPtr<OSPathInfo> instance = common::makeRef<OSPathInfo>();
    return instance;
}

} // namespace hostos
