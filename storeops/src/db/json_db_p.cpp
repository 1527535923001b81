/*
 * Implements the save rules of JsonDBPrivate and the key paths into its documents. The save
 * methods either write at once or, inside a batch, only mark the file. When the outermost batch
 * ends, endBatch writes every marked file in the order app, env, profiles. A successful app or
 * profile write is followed by an upload through sync_data; env files are only written.
 */
#include "json_db_p.h"

#include "settings_files.h"
#include "storeops/db/json_db_updater.h"
#include "storeops/db/sync_data.h"
#include "updater_log.h"

#include <QDir>
#include <QStringList>

namespace storeops::json_db {

JsonDBPrivate::JsonDBPrivate(const SettingsPaths& paths, JsonDB::FolderRemover removeFolder)
    : paths_(paths)
    , removeFolder_(removeFolder ? std::move(removeFolder)
                                 : [](const QString& path) { return QDir(path).removeRecursively(); })
{
}

bool JsonDBPrivate::saveApp()
{
    updater_log::call(__LINE__, "saveAppSetting");
    if (batchDepth_ > 0) {
        appPending_ = true;
        return true;
    }
    return writeApp();
}

bool JsonDBPrivate::saveEnv()
{
    if (batchDepth_ > 0) {
        envPending_ = true;
        return true;
    }
    return writeEnv();
}

bool JsonDBPrivate::saveProfile(const QString& profileKey)
{
    updater_log::call(__LINE__, "saveProfileSetting", { profileKey.toInt() });
    if (batchDepth_ > 0) {
        profilesPending_.insert(profileKey);
        return true;
    }
    return writeProfile(profileKey);
}

bool JsonDBPrivate::writeApp()
{
    // The mark is cleared before writing, so a failed write is not retried at a later batch end.
    appPending_ = false;
    if (!Updater::saveJsonFile(paths_.appdataFile(settings_files::appFile), app_.toString()))
        return false;
    // The upload happens only after the file is on disk.
    data_manage::sync_data::uploadAppSetting();
    return true;
}

bool JsonDBPrivate::writeEnv()
{
    envPending_ = false;
    return Updater::saveJsonFile(paths_.appdataFile(settings_files::envFile), env_.toString());
}

bool JsonDBPrivate::writeProfile(const QString& profileKey)
{
    profilesPending_.remove(profileKey);
    const QString local = profiles_.toString({ profileKey, QStringLiteral("local") });
    const QString runtime = profiles_.toString({ profileKey, QStringLiteral("runtime") });
    // Both parts must exist in the document; a profile missing either part writes nothing and
    // returns false.
    if (local.isEmpty() || runtime.isEmpty())
        return false;
    if (!settings_files::makeFolder(QDir(paths_.profilesDir).filePath(profileKey)))
        return false;
    // Both files are written even when the first write fails; either failure is enough to skip the
    // upload.
    const bool localSaved
        = Updater::saveJsonFile(paths_.profileFile(profileKey, settings_files::localFile), local);
    const bool runtimeSaved
        = Updater::saveJsonFile(paths_.profileFile(profileKey, settings_files::runtimeFile), runtime);
    if (!localSaved || !runtimeSaved)
        return false;
    data_manage::sync_data::uploadProfileSetting(profileKey.toInt());
    return true;
}

void JsonDBPrivate::forgetProfile(const QString& profileKey)
{
    // Only the mark is dropped; the profile's node in the document is not touched here.
    profilesPending_.remove(profileKey);
}

void JsonDBPrivate::beginBatch()
{
    ++batchDepth_;
}

bool JsonDBPrivate::endBatch()
{
    // Inner batches only count down; e.g. going from depth 2 to 1 returns true without writing
    // anything.
    if (--batchDepth_ > 0)
        return true;
    bool written = true;
    // Every marked write runs even after an earlier one failed; written stays false once any write
    // fails.
    if (appPending_)
        written = writeApp() && written;
    if (envPending_)
        written = writeEnv() && written;
    // The keys are copied first because writeProfile removes keys from the set being walked.
    const QStringList profiles(profilesPending_.cbegin(), profilesPending_.cend());
    for (const QString& profileKey : profiles)
        written = writeProfile(profileKey) && written;
    return written;
}

namespace store_paths {

KeyPath local(int profileId, const KeyPath& path)
{
    // For example, local(7, {"general"}) gives {"7", "local", "general"}.
    return KeyPath { QString::number(profileId), QStringLiteral("local") } + path;
}

KeyPath runtime(int profileId, const KeyPath& path)
{
    return KeyPath { QString::number(profileId), QStringLiteral("runtime") } + path;
}

KeyPath enabledPrinter(int profileId, const QString& printerKey)
{
    return local(profileId, { QStringLiteral("printers"), printerKey });
}

KeyPath storedPrinter(const QString& printerKey)
{
    return { QStringLiteral("print"), QStringLiteral("printers"), printerKey };
}

KeyPath listedProfile(const QString& profileKey)
{
    return { QStringLiteral("profiles"), profileKey };
}

} // namespace store_paths

} // namespace storeops::json_db
