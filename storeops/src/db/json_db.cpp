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

JsonDB* JsonDB::db()
{
    static JsonDB store(SettingsPaths::installed());
    return &store;
}

toolbox::JsonDocument* JsonDB::basisDocument()
{
    return &db()->basisDoc;
}

toolbox::JsonDocument* JsonDB::appDocument()
{
    return &db()->appDoc;
}

toolbox::JsonDocument* JsonDB::envDocument()
{
    return &db()->envDoc;
}

toolbox::JsonDocument* JsonDB::profilesDocument()
{
    return &db()->profilesDoc;
}

Initiator* JsonDB::initiator()
{
    return db()->storeInitiator.get();
}

Browser* JsonDB::browser()
{
    return db()->storeBrowser.get();
}

Updater* JsonDB::updater()
{
    return db()->storeUpdater.get();
}

} // namespace storeops::json_db
