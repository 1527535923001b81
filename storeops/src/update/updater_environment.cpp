#include "storeops/update/updater_environment.h"

#include <QDir>
#include <QStandardPaths>

namespace storeops::update {

QString UpdaterEnvironment::defaultDownloadDir()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : QDir(cache).filePath(QStringLiteral("Dumel/Kivra/Updates"));
}

} // namespace storeops::update
