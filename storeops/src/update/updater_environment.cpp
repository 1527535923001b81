#include "storeops/update/updater_environment.h"

#include "storeops/db/json_db.h"
#include "storeops/db/json_db_browser.h"
#include "storeops/db/json_db_updater.h"

#include <QDir>
#include <QStandardPaths>

namespace storeops::update {

void UpdaterEnvironment::useStore(json_db::JsonDB& store)
{
    json_db::JsonDB* db = &store;
    apiUrl = [db](const QString& apiName) { return db->reader().apiUrl(apiName); };
    settingVersion = [db] { return db->reader().settingVersion(); };
    resourceFiles = [db] { return db->reader().resourceFilesInfo(); };
    reloadBasis = [db] { db->writer().reloadBasisSetting(); };
    appdataDir = store.paths().appdataDir;
    resourcesDir = store.paths().resourcesDir;
}

QString UpdaterEnvironment::defaultDownloadDir()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : QDir(cache).filePath(QStringLiteral("Dumel/Kivra/Updates"));
}

} // namespace storeops::update
