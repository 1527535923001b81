/*
 * Repairs the installed settings folders before the store reads them, and compares installed
 * resource files with the digests the basis file lists. checkSettings first narrows folder
 * permissions and removes temporaries left by interrupted writes. It then makes sure the app,
 * basis and env files each load as a JSON object. The basis and env files try the file in place,
 * then a download, then the copy in the resource pack. A broken app file is replaced from the pack
 * and the profile folders it listed are moved aside; an intact one has each listed profile's local
 * and runtime files checked. checkResourceFiles reads the store's Browser and is true only when no
 * listed file's digest differs.
 */
#include "storeops/db/data_checker.h"

#include "settings_files.h"
#include "storeops/db/json_db.h"
#include "storeops/db/json_db_browser.h"
#include "storeops/db/json_db_updater.h"
#include "storeops/db/sync_data.h"

#include <common/func.h>
#include <hostos/hash.h>
#include <packreader/res_loader.h>
#include <toolbox/json_document.h>
#include <toolbox/log/normal_log.h>
#include <toolbox/user_folder.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace storeops::data_manage::data_checker {

using json_db::SettingsPaths;
namespace files = json_db::settings_files;

namespace {

// A profile passes when its local file loads as an object or can be downloaded again, and its
// runtime file loads or is rewritten with the default runtime contents. If the local file is
// broken and the download fails, the check returns false before it reaches the runtime file.
bool checkProfileSettings(const SettingsPaths& paths, int profileId)
{
    // Profile folders and files are keyed by the id in decimal, e.g. 7 gives "7".
    const QString profileKey = QString::number(profileId);
    if (!files::loadsAsObject(paths.profileFile(profileKey, files::localFile))
        && !sync_data::downloadLocal(profileId))
        return false;
    const QString runtime = paths.profileFile(profileKey, files::runtimeFile);
    if (files::loadsAsObject(runtime))
        return true;
    return json_db::Updater::saveJsonFile(runtime, json_db::Updater::constructDefaultProfileRuntime());
}

// Stops at the first profile whose own settings are broken.
bool checkAllProfileSettings(const SettingsPaths& paths)
{
    // This is called only after the app file loaded as an object, so its "profiles" member names
    // the profiles to check.
    toolbox::JsonDocument app;
    app.fromFile(paths.appdataFile(files::appFile));
    for (const QString& key : app.childrenNames({ QStringLiteral("profiles") })) {
        // QString::toInt gives 0 for a key that isn't a number.
        if (!checkProfileSettings(paths, key.toInt()))
            return false;
    }
    return true;
}

// Reads the named entry from the "setting/" folder inside the pack at sorbanePakPath and parses
// it. The result is false when the text isn't valid JSON; the error text is dropped.
bool packEntryDocument(const SettingsPaths& paths, const QString& fileName, toolbox::JsonDocument& document)
{
    const QString text
        = resource::ResLoader::get(paths.sorbanePakPath)->getFileText(QStringLiteral("setting/") + fileName);
    QString errorText;
    return document.fromString(text, errorText);
}

// Overwrites the appdata copy with the pack's version. Nothing is written when the pack entry
// doesn't parse.
bool installSettingsFromPack(const SettingsPaths& paths, const QString& fileName)
{
    toolbox::JsonDocument document;
    return packEntryDocument(paths, fileName, document)
        && files::writeDocument(document, paths.appdataFile(fileName));
}

// The installed basis file describes the resource files as they are installed.
bool installBasisFromPack(const SettingsPaths& paths)
{
    toolbox::JsonDocument basis;
    if (!packEntryDocument(paths, files::basisFile, basis))
        return false;
    // The resources elements come back as JSON texts and are edited in place. Elements that don't
    // parse are kept unchanged.
    QList<QString> resources = basis.array({ QStringLiteral("resources") }, QList<QString>());
    for (QString& text : resources) {
        toolbox::JsonDocument element;
        QString errorText;
        if (!element.fromString(text, errorText))
            continue;
        const QString installed
            = QDir(paths.resourcesDir).filePath(element.value({ QStringLiteral("filename") }, QString()));
        // A file that isn't installed keeps the digest the pack gave it.
        if (QFileInfo(installed).isFile())
            element.setValue(hostos::hash::calculateFileSha1Hash(installed), { QStringLiteral("sha1") });
        text = element.toString();
    }
    // The array is replaced whole: removed, then added again from the edited texts in the same
    // order.
    basis.removeNode({ QStringLiteral("resources") });
    basis.addObjArray(resources, { QStringLiteral("resources") });
    return files::writeDocument(basis, paths.appdataFile(files::basisFile));
}

// The profiles listed by a broken app file are unknown now, but their folders hold every login
// and printer choice: kept beside, never deleted.
void moveProfilesAside(const SettingsPaths& paths)
{
    // Without a profiles folder there is nothing to keep.
    if (!QFileInfo::exists(paths.profilesDir))
        return;
    const QString stamp = common::func::timeToFileName(common::func::currentTime());
    QString target = paths.profilesDir + QStringLiteral(".bak-") + stamp;
    // If the stamped name is already taken, e.g. by two starts within one stamp, the suffixes -2,
    // -3 and so on are tried until a free name turns up.
    for (int attempt = 2; QFileInfo::exists(target); ++attempt)
        target = paths.profilesDir + QStringLiteral(".bak-%1-%2").arg(stamp).arg(attempt);
    QDir().rename(paths.profilesDir, target);
}

// Writes killed part-way leave their temporary files for good: nothing else ever removes them.
void removeLeftoverTemporaries(const SettingsPaths& paths)
{
    // Covers the three appdata files and the local and runtime files of every folder under
    // profilesDir, whether the app file lists that folder or not.
    for (const QString& name : { files::appFile, files::envFile, files::basisFile })
        files::removeLeftoverTemporaries(paths.appdataFile(name));
    const QDir profiles(paths.profilesDir);
    for (const QString& key : profiles.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString& name : { files::localFile, files::runtimeFile })
            files::removeLeftoverTemporaries(paths.profileFile(key, name));
    }
}

// Folders made by earlier versions let every local account list the profiles and the cached sites;
// each start narrows what is there.
void narrowPrivateFolders(const SettingsPaths& paths)
{
    // Covers the appdata folder, its BrowserCache, the profiles folder, and each profile folder
    // with its own BrowserCache.
    QStringList folders { paths.appdataDir, QDir(paths.appdataDir).filePath(QStringLiteral("BrowserCache")),
        paths.profilesDir };
    const QDir profiles(paths.profilesDir);
    for (const QString& key : profiles.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        folders.append(profiles.filePath(key));
        folders.append(profiles.filePath(key + QStringLiteral("/BrowserCache")));
    }
    for (const QString& folder : folders) {
        // Missing entries and symbolic links are skipped, so makeUserFolder is never applied
        // through a link.
        if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
            toolbox::makeUserFolder(folder);
    }
}

QStringList changedResourceFiles(const json_db::Browser& browser, const QString& resourcesDir)
{
    QStringList changed;
    // Files are collected by name in the order the basis file's resources list gives them.
    for (const auto& file : browser.resourceFilesInfo()) {
        // Servers list digests in either case (sha1sum prints lower case).
        if (hostos::hash::calculateFileSha1Hash(QDir(resourcesDir).filePath(file.filename))
                .compare(file.sha1, Qt::CaseInsensitive)
            != 0)
            changed.append(file.filename);
    }
    return changed;
}

} // namespace

bool checkSettings()
{
    return checkSettings(SettingsPaths::installed());
}

bool checkSettings(const SettingsPaths& paths)
{
    // Permissions and leftover temporaries are handled before any settings file is read or
    // rewritten.
    narrowPrivateFolders(paths);
    removeLeftoverTemporaries(paths);
    if (files::loadsAsObject(paths.appdataFile(files::appFile))) {
        checkAllProfileSettings(paths);
    } else {
        sync_data::downloadAppSetting();
        if (!installSettingsFromPack(paths, files::appFile))
            return false;
        // Profiles are moved aside only after the new app file is written; if that write fails,
        // the profile folders stay where they are.
        moveProfilesAside(paths);
    }
    // The order comes from short-circuiting: a file that loads ends it; otherwise a download is
    // tried, and only when that fails is the pack copy installed, with digests of the installed
    // resources.
    const bool basisInPlace = files::loadsAsObject(paths.appdataFile(files::basisFile))
        || sync_data::downloadBasis() || installBasisFromPack(paths);
    if (!basisInPlace)
        return false;
    // The env file follows the same order. Once the app and basis steps have passed, this step
    // decides the result.
    return files::loadsAsObject(paths.appdataFile(files::envFile)) || sync_data::downloadEnvSettingFile()
        || installSettingsFromPack(paths, files::envFile);
}

bool checkResourceFiles()
{
    // Uses the process-wide store's browser and resources folder; db() builds that store on first
    // use.
    return checkResourceFiles(*json_db::JsonDB::browser(), json_db::JsonDB::db()->paths().resourcesDir);
}

bool checkResourceFiles(const json_db::Browser& browser, const QString& resourcesDir)
{
    // An empty resources list also counts as unchanged.
    return changedResourceFiles(browser, resourcesDir).isEmpty();
}

} // namespace storeops::data_manage::data_checker
