#include "profile_files.h"

#include "json_db_p.h"
#include "updater_log.h"

#include <QSet>

namespace storeops::json_db::profile_files {

int newProfileId(JsonDBPrivate& d)
{
    updater_log::call(__LINE__, "generateNewProfileID");
    // Every listed profile keeps its id and folder, with or without a user name.
    QSet<int> taken;
    for (const QString& key : d.app_.childrenNames({ QStringLiteral("profiles") }))
        taken.insert(key.toInt());
    for (const QString& key : d.profiles_.childrenNames(toolbox::JsonDocument::KeyPath()))
        taken.insert(key.toInt());
    // A leftover folder of an unlisted id is cleared before the id is used; one that cannot be
    // cleared gives its id up. The first id past the existing folders always succeeds.
    for (int id = 1;; ++id) {
        if (!taken.contains(id) && d.removeFolder_(d.paths_.profileDir(id)))
            return id;
    }
}

int create(JsonDBPrivate& d, int id, const QString& local, const QString& runtime, const QString& username)
{
    toolbox::JsonDocument member;
    toolbox::JsonDocument listed;
    if (!member.addNode(local, { QStringLiteral("local") })
        || !member.addNode(runtime, { QStringLiteral("runtime") })
        || !listed.setValue(username, { QStringLiteral("username") }))
        return -1;

    const QString key = QString::number(id);
    if (!d.app_.addNode(listed.toString(), store_paths::listedProfile(key)))
        return -1;
    if (!d.profiles_.addNode(member.toString(), { key })) {
        d.app_.removeNode(store_paths::listedProfile(key));
        return -1;
    }
    if (d.writeProfile(key) && d.writeApp())
        return id;

    d.profiles_.removeNode({ key });
    d.app_.removeNode(store_paths::listedProfile(key));
    d.forgetProfile(key);
    d.removeFolder_(d.paths_.profileDir(id));
    updater_log::error(__LINE__, QStringLiteral("failed to save profile json"));
    return -1;
}

bool remove(JsonDBPrivate& d, int profileId)
{
    const QString key = QString::number(profileId);
    const bool unlisted = d.app_.removeNode(store_paths::listedProfile(key));
    const bool removed = d.profiles_.removeNode({ key });
    d.forgetProfile(key);
    const bool saved = d.writeApp();
    d.removeFolder_(d.paths_.profileDir(profileId));
    return unlisted && removed && saved;
}

} // namespace storeops::json_db::profile_files
