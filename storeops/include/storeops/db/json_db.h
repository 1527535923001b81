#pragma once

#include "storeops/db/settings_paths.h"

#include <toolbox/json_document.h>

#include <QString>

#include <functional>
#include <memory>

namespace storeops::json_db {

class Browser;
class Initiator;
class Updater;
class Batch;
class JsonDBPrivate;

// The agent's settings store: the settings files held in memory, read through the Browser and
// changed through the Updater, which rewrites the affected file at once.
//
// Threads: every Browser and Updater operation may be called from any thread; one store lock (a
// recursive mutex) serialises them, each write holding it across its edits and its save. A Batch
// holds the same lock for longer and saves each touched file once at its end. The document
// accessors hand out the documents themselves: use them only while a Batch of this store is held.
class JsonDB
{
public:
    // Removes a folder with everything in it; true when it is gone (also when it never existed).
    using FolderRemover = std::function<bool(const QString& path)>;

    // Loads every settings file below the given folders. Files that are missing or do not parse
    // leave their document empty.
    explicit JsonDB(const SettingsPaths& paths, FolderRemover removeFolder = FolderRemover());
    ~JsonDB();
    JsonDB(const JsonDB&) = delete;
    JsonDB& operator=(const JsonDB&) = delete;

    // The agent's store on the application's own folders, built and loaded by the first call of any
    // of these (on the start-up thread, after the start-up check); it lives until the process ends.
    static JsonDB* db();
    static toolbox::JsonDocument* basisDocument();
    static toolbox::JsonDocument* appDocument();
    static toolbox::JsonDocument* envDocument();
    static toolbox::JsonDocument* profilesDocument();
    static Initiator* initiator();
    static Browser* browser();
    static Updater* updater();

    const SettingsPaths& paths() const;

    // This store's read and write interfaces and its loader.
    Browser& reader() { return *browser_; }
    Updater& writer() { return *updater_; }
    Initiator& loader() { return *initiator_; }

    toolbox::JsonDocument& basis();
    toolbox::JsonDocument& app();
    toolbox::JsonDocument& env();
    // One member per profile, keyed by its id in decimal: {"local": ..., "runtime": ...}.
    toolbox::JsonDocument& profiles();

    // The documents, the lock and the saving rule, for the store's own classes (src/db).
    JsonDBPrivate& internals() { return *d_; }

private:
    std::unique_ptr<JsonDBPrivate> d_;
    std::unique_ptr<Initiator> initiator_;
    std::unique_ptr<Browser> browser_;
    std::unique_ptr<Updater> updater_;
};

} // namespace storeops::json_db
