#pragma once

#include "storeops/db/json_db.h"

#include <toolbox/json_document.h>

#include <QSet>
#include <QString>

#include <mutex>

namespace storeops::json_db {

// The state of one settings store, shared by its reader, writer, loader and batches, with the rule
// for when a changed document reaches its file: at once, or when the outermost open Batch ends.
//
// Threads: every member is guarded by mutex_; each caller holds it (recursively) across its reads,
// edits and saves.
class JsonDBPrivate
{
public:
    JsonDBPrivate(const SettingsPaths& paths, JsonDB::FolderRemover removeFolder);

    std::recursive_mutex mutex_;
    const SettingsPaths paths_;
    const JsonDB::FolderRemover removeFolder_;

    toolbox::JsonDocument basis_;
    toolbox::JsonDocument app_;
    toolbox::JsonDocument env_;
    // One member per profile, keyed by its id in decimal: {"local": ..., "runtime": ...}.
    toolbox::JsonDocument profiles_;

    // Saves the file now, or marks it for the end of the open batch (then true).
    bool saveApp();
    bool saveEnv();
    bool saveProfile(const QString& profileKey);

    // Writes the file now, batch or not, and clears its mark.
    bool writeApp();
    bool writeEnv();
    bool writeProfile(const QString& profileKey);

    // A profile that left the store is no longer written at the batch's end.
    void forgetProfile(const QString& profileKey);

    void beginBatch();
    // Ends one batch; the outermost writes every marked file. True when every write succeeded.
    bool endBatch();

private:
    int batchDepth_ = 0;
    bool appPending_ = false;
    bool envPending_ = false;
    QSet<QString> profilesPending_;
};

// Where the store keeps what, as key paths into its documents.
namespace store_paths {

using KeyPath = toolbox::JsonDocument::KeyPath;

// Below one profile's "local" or "runtime" member of the profiles document.
KeyPath local(int profileId, const KeyPath& path = KeyPath());
KeyPath runtime(int profileId, const KeyPath& path = KeyPath());
// A printer a profile prints on (its copy counts), in the profiles document.
KeyPath enabledPrinter(int profileId, const QString& printerKey);
// A printer the installation knows, in the app document.
KeyPath storedPrinter(const QString& printerKey);
// A profile's entry in the app document's list.
KeyPath listedProfile(const QString& profileKey);

} // namespace store_paths

} // namespace storeops::json_db
