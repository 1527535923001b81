#include "storeops/db/json_db.h"

#include "storeops/db/json_db_browser.h"
#include "storeops/db/json_db_initiator.h"
#include "storeops/db/json_db_updater.h"

#include <QDir>

namespace storeops::json_db {

JsonDB::JsonDB(const SettingsPaths& paths, FolderRemover removeFolder)
    : settingsPaths(paths)
    , folderRemover(removeFolder ? std::move(removeFolder)
                                 : [](const QString& path) { return QDir(path).removeRecursively(); })
{
    std::lock_guard<std::recursive_mutex> lock(storeMutex);
    storeInitiator = std::make_unique<Initiator>(paths, this);
    storeBrowser = std::make_unique<Browser>(this);
    storeUpdater = std::make_unique<Updater>(this);
}

JsonDB::~JsonDB() = default;

} // namespace storeops::json_db
