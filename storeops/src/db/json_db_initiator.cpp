#include "storeops/db/json_db_initiator.h"

#include "settings_files.h"
#include "storeops/db/json_db.h"

#include <toolbox/json_document.h>

#include <QDir>

namespace storeops::json_db {
namespace {

QString textOfFile(const QString& path)
{
    toolbox::JsonDocument document;
    document.fromFile(path);
    return document.toString();
}

} // namespace

Initiator::Initiator(const SettingsPaths& paths, JsonDB* store)
    : paths(paths)
    , store(store)
{
    init();
}

void Initiator::init()
{
    store->basis().fromFile(paths.appdataFile(settings_files::basisFile));
    store->app().fromFile(paths.appdataFile(settings_files::appFile));
    loadProfiles(paths.profilesDir);
    store->env().fromFile(paths.appdataFile(settings_files::envFile));
}

void Initiator::loadProfiles(const QString& profilesDir)
{
    for (const QString& key : store->app().childrenNames(1, "profiles"))
        store->profiles().addNode(profileDocumentText(profilesDir, key), { key });
}

QString Initiator::profileDocumentText(const QString& profilesDir, const QString& profileKey) const
{
    const QDir folder(QDir(profilesDir).filePath(profileKey));
    toolbox::JsonDocument profile;
    profile.addNode(textOfFile(folder.filePath(settings_files::localFile)), 1, "local");
    profile.addNode(textOfFile(folder.filePath(settings_files::runtimeFile)), 1, "runtime");
    return profile.toString();
}

void Initiator::reloadBasis()
{
    store->basis().fromFile(paths.appdataFile(settings_files::basisFile));
}

} // namespace storeops::json_db
