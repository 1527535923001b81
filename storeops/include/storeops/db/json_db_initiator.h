#pragma once

#include <QString>

namespace storeops::json_db {

class JsonDBPrivate;

// Fills a store's documents from the settings files. Runs while the store is built, and for
// reloadBasis under the store lock (Updater::reloadBasisSetting).
class Initiator
{
public:
    // Loads every file at once (init).
    explicit Initiator(JsonDBPrivate& d);

    // The basis, app and profile files, then the env file; a file that is missing or does not parse
    // leaves its document empty.
    void init();
    // One member in the profiles document per key of the app document's "profiles".
    void loadProfiles(const QString& profilesDir);
    // {"local": ..., "runtime": ...} of one profile folder; {} for each file that does not load.
    QString profileDocumentText(const QString& profilesDir, const QString& profileKey) const;
    // Reads "Settings-Basis.json" again; a file that does not load keeps the old content.
    void reloadBasis();

private:
    JsonDBPrivate& d_;
};

} // namespace storeops::json_db
