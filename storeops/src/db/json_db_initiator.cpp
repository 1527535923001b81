/*
 * Fills the store's documents from disk when the store is built, in this order: basis, app, each
 * profile the app file lists, then env. Each profile becomes one node of the profiles document,
 * made from its local and runtime files. reloadBasis rereads only the basis file.
 */
#include "storeops/db/json_db_initiator.h"

#include "json_db_p.h"
#include "settings_files.h"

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

Initiator::Initiator(JsonDBPrivate& d)
    : d_(d)
{
    init();
}

void Initiator::init()
{
    d_.basis_.fromFile(d_.paths_.appdataFile(settings_files::basisFile));
    d_.app_.fromFile(d_.paths_.appdataFile(settings_files::appFile));
    // Profiles are loaded after app because only the profiles it lists are read; folders it
    // doesn't list stay out of the store.
    loadProfiles(d_.paths_.profilesDir);
    d_.env_.fromFile(d_.paths_.appdataFile(settings_files::envFile));
}

void Initiator::loadProfiles(const QString& profilesDir)
{
    for (const QString& key : d_.app_.childrenNames({ QStringLiteral("profiles") }))
        d_.profiles_.addNode(profileDocumentText(profilesDir, key), { key });
}

QString Initiator::profileDocumentText(const QString& profilesDir, const QString& profileKey) const
{
    const QDir folder(QDir(profilesDir).filePath(profileKey));
    toolbox::JsonDocument profile;
    // The profile node has the shape {"local": ..., "runtime": ...}, which store_paths::local and
    // store_paths::runtime address.
    profile.addNode(textOfFile(folder.filePath(settings_files::localFile)), { QStringLiteral("local") });
    profile.addNode(textOfFile(folder.filePath(settings_files::runtimeFile)), { QStringLiteral("runtime") });
    return profile.toString();
}

void Initiator::reloadBasis()
{
    d_.basis_.fromFile(d_.paths_.appdataFile(settings_files::basisFile));
}

} // namespace storeops::json_db
