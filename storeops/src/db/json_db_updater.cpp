#include "storeops/db/json_db_updater.h"

#include "settings_files.h"
#include "storeops/db/json_db.h"
#include "storeops/db/json_db_initiator.h"
#include "storeops/db/sync_data.h"
#include "updater_log.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <initializer_list>

namespace storeops::json_db {

using namespace toolbox::utility_structs;
using KeyPath = toolbox::JsonDocument::KeyPath;
using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

KeyPath localPath(int profileId, const KeyPath& path)
{
    return KeyPath { QString::number(profileId), QStringLiteral("local") } + path;
}

KeyPath enabledPrinterPath(int profileId, int printerId)
{
    return localPath(profileId, { QStringLiteral("printers"), QString::number(printerId) });
}

// Counts a page stores are printed later as they stand: a count past the limit would lay out a receipt
// of gigabytes.
bool copiesAllowed(std::initializer_list<int> counts)
{
    return std::all_of(counts.begin(), counts.end(), [](int count) { return count <= maxPrintCopies; });
}

bool copiesAllowed(const PrintCopies& copies)
{
    return copiesAllowed(
        { copies.copiesCountOfOrder, copies.copiesCountOfDineOrder, copies.copiesCountOfPhoneOrder });
}

KeyPath storedPrinterPath(int printerId)
{
    return { QStringLiteral("print"), QStringLiteral("printers"), QString::number(printerId) };
}

KeyPath listedProfilePath(const QString& profileKey)
{
    return { QStringLiteral("profiles"), profileKey };
}

} // namespace

Updater::Updater(JsonDB* store)
    : store(store)
{
}

bool Updater::addPrinter(const PrinterInfo& printer)
{
    Lock lock(store->storeMutex);
    updater_log::call(__LINE__, "addPrinter", { printer.toJson() });
    PrinterProperties properties = printer.commonInfo();
    properties.name = printer.name();
    if (!store->appDoc.addNode(properties.toJson(), storedPrinterPath(printer.id())))
        return false;
    return saveAppSetting();
}

bool Updater::removePrinter(int printerId)
{
    Lock lock(store->storeMutex);
    updater_log::call(__LINE__, "removePrinter", { printerId });
    const bool removed = store->appDoc.removeNode(storedPrinterPath(printerId));
    return saveAppSetting() && removed;
}

bool Updater::updatePrinterWidth(int printerId, const QString& width)
{
    Lock lock(store->storeMutex);
    updater_log::call(__LINE__, "updatePrinterWidth", { printerId, width });
    if (!store->appDoc.nodeExist(storedPrinterPath(printerId)))
        return false;
    const bool set = store->appDoc.setValue(width, storedPrinterPath(printerId) << QStringLiteral("width"));
    return saveAppSetting() && set;
}

bool Updater::enablePrinter(int profileId, int printerId, const PrinterSettings& settings)
{
    Lock lock(store->storeMutex);
    updater_log::call(__LINE__, "enablePrinter", { profileId, printerId, settings.toJson() });
    if (!copiesAllowed({ settings.copiesCountOfOrder, settings.copiesCountOfDineOrder,
            settings.copiesCountOfPhoneOrder })
        || !hasProfile(profileId)
        || !store->profilesDoc.addNode(settings.toJson(), enabledPrinterPath(profileId, printerId)))
        return false;
    return saveProfileSetting(profileId);
}

bool Updater::disablePrinter(int profileId, int printerId)
{
    Lock lock(store->storeMutex);
    updater_log::call(__LINE__, "disablePrinter", { profileId, printerId });
    if (!hasProfile(profileId))
        return false;
    const bool removed = store->profilesDoc.removeNode(enabledPrinterPath(profileId, printerId));
    return saveProfileSetting(profileId) && removed;
}

bool Updater::updatePrintCopies(int profileId, int printerId, const PrintCopies& copies)
{
    Lock lock(store->storeMutex);
    updater_log::call(__LINE__, "updatePrintCopies", { profileId, printerId, copies.toJson() });
    const KeyPath printer = enabledPrinterPath(profileId, printerId);
    if (!copiesAllowed(copies) || !store->profilesDoc.nodeExist(printer))
        return false;
    bool set
        = store->profilesDoc.setValue(copies.copiesCountOfOrder, KeyPath(printer) << "copiesCountOfOrder");
    set = store->profilesDoc.setValue(
              copies.copiesCountOfDineOrder, KeyPath(printer) << "copiesCountOfDineOrder")
        && set;
    set = store->profilesDoc.setValue(
              copies.copiesCountOfPhoneOrder, KeyPath(printer) << "copiesCountOfPhoneOrder")
        && set;
    return saveProfileSetting(profileId) && set;
}

bool Updater::setBasisPrinterSettings(int profileId, const PrintCopies& copies)
{
    Lock lock(store->storeMutex);
    updater_log::call(__LINE__, "setBasisPrinterSettings", { profileId, copies.toJson() });
    if (!copiesAllowed(copies) || !hasProfile(profileId)
        || !store->profilesDoc.addNode(copies.toJson(),
            localPath(profileId, { QStringLiteral("printers"), QStringLiteral("defaulePrinterProperties") })))
        return false;
    return saveProfileSetting(profileId);
}

bool Updater::setPrinterSettingsMode(int profileId, toolbox::utility_enum::PrinterSettingsMode mode)
{
    Lock lock(store->storeMutex);
    updater_log::call(__LINE__, "setPrinterSettingsMode", { profileId, static_cast<int>(mode) });
    if (!hasProfile(profileId))
        return false;
    const bool set = store->profilesDoc.setValue(toolbox::utility_enum::printerSettingsModeText(mode),
        localPath(profileId, { QStringLiteral("general"), QStringLiteral("printerSettingsMode") }));
    return saveProfileSetting(profileId) && set;
}

bool Updater::setPrinterGlobalSettings(const GlobalPrintSettings& settings)
{
    Lock lock(store->storeMutex);
    updater_log::call(__LINE__, "setPrinterGlobalSettings", { settings.toJson() });
    toolbox::JsonDocument& app = store->appDoc;
    bool set = app.setValue(settings.isConvertToPinyinEnabled, 2, "print", "isConvertToPinyinEnabled");
    set = app.setValue(settings.isSimplifyChineseEnabled, 2, "print", "isSimplifyChineseEnabled") && set;
    set = app.setValue(settings.isPrintBarcodeEnabled, 2, "print", "isPrintBarcodeEnabled") && set;
    set = app.setValue(settings.spacingBetweenCopies, 2, "print", "spacingBetweenCopies") && set;
    set = app.setValue(settings.fontStyle, 2, "print", "fontStyle") && set;
    return saveAppSetting() && set;
}

bool Updater::setCurrentTone(const ToneInfo& tone)
{
    Lock lock(store->storeMutex);
    updater_log::call(__LINE__, "setCurrentTone", { tone.toJson() });
    if (!store->appDoc.addNode(tone.toJson(), 2, "general", "tone"))
        return false;
    return saveAppSetting();
}

bool Updater::setSN(const QString& sn)
{
    Lock lock(store->storeMutex);
    updater_log::call(__LINE__, "setSN", { sn });
    const bool set = store->appDoc.setValue(sn, 1, "sn");
    return saveAppSetting() && set;
}

bool Updater::setEnvSettings(const QString& name, const QString& value)
{
    Lock lock(store->storeMutex);
    updater_log::call(__LINE__, "setEnvSettings", { name, value });
    if (!store->envDoc.setValue(value, KeyPath { name }))
        return false;
    return saveEnvSetting();
}

bool Updater::updateProfile(const ProfileInfo& profile)
{
    Lock lock(store->storeMutex);
    updater_log::call(__LINE__, "updateProfile", { profile.toJson() });
    // An unknown id would otherwise be listed in the app file with no folder behind it.
    if (!hasProfile(profile.id))
        return false;
    toolbox::JsonDocument& profiles = store->profilesDoc;
    const KeyPath local = localPath(profile.id, {});
    bool set = profiles.setValue(profile.username, KeyPath(local) << "username");
    set = profiles.setValue(profile.ksid, KeyPath(local) << "ksid") && set;
    set = profiles.setValue(profile.imageUrl, KeyPath(local) << "imageUrl") && set;
    set = profiles.setValue(profile.mobile, KeyPath(local) << "mobile") && set;
    set = profiles.setValue(
              QJsonArray::fromStringList(profile.restaurantNames), KeyPath(local) << "restaurantNames")
        && set;
    set = store->appDoc.setValue(
              profile.username, listedProfilePath(QString::number(profile.id)) << "username")
        && set;
    const bool appSaved = saveAppSetting();
    const bool profileSaved = saveProfileSetting(profile.id);
    return set && appSaved && profileSaved;
}

bool Updater::updateUserConfig(int profileId, const UserConfig& config)
{
    Lock lock(store->storeMutex);
    updater_log::call(__LINE__, "updateUserConfig", { profileId, config.toJson() });
    if (!hasProfile(profileId))
        return false;
    bool set = store->profilesDoc.setValue(config.isLaunchAfterSystemStartupEnabled,
        localPath(
            profileId, { QStringLiteral("general"), QStringLiteral("isLaunchAfterSystemStartupEnabled") }));
    set = store->profilesDoc.setValue(config.printerSettingsMode,
              localPath(profileId, { QStringLiteral("general"), QStringLiteral("printerSettingsMode") }))
        && set;
    set = store->appDoc.setValue(config.isDevelopModelEnable, 2, "general", "isDevelopModelEnable") && set;
    set = store->appDoc.setValue(config.closeButtonAction, 2, "general", "closeButtonAction") && set;
    const bool profileSaved = saveProfileSetting(profileId);
    const bool appSaved = saveAppSetting();
    return set && profileSaved && appSaved;
}

bool Updater::updateWindowInfo(int profileId, const WindowInfo& window)
{
    Lock lock(store->storeMutex);
    updater_log::call(__LINE__, "updateWindowInfo", { profileId, window.toJson() });
    if (!hasProfile(profileId))
        return false;
    const KeyPath info { QString::number(profileId), QStringLiteral("runtime"),
        QStringLiteral("window_info") };
    toolbox::JsonDocument& profiles = store->profilesDoc;
    bool set = profiles.setValue(window.maximize, KeyPath(info) << "maximize");
    set = profiles.setValue(window.zoom_level, KeyPath(info) << "zoom_level") && set;
    set = profiles.setValue(window.x, KeyPath(info) << "x") && set;
    set = profiles.setValue(window.y, KeyPath(info) << "y") && set;
    set = profiles.setValue(window.width, KeyPath(info) << "width") && set;
    set = profiles.setValue(window.height, KeyPath(info) << "height") && set;
    return saveProfileSetting(profileId) && set;
}

int Updater::addProfile(const ProfileInfo& profile)
{
    Lock lock(store->storeMutex);
    updater_log::call(__LINE__, "addProfile", { profile.toJson() });
    const int id = generateNewProfileID();
    const QString local = constructDefaultProfileLocal(id, profile);
    const QString runtime = constructDefaultProfileRuntime();
    if (local.isEmpty() || runtime.isEmpty()) {
        updater_log::error(__LINE__,
            QStringLiteral("profile josn file is empty, LOCAL:%1\n RUNTIME:%2")
                .arg(updater_log::withoutKsid(local), runtime));
        return -1;
    }

    toolbox::JsonDocument member;
    toolbox::JsonDocument listed;
    if (!member.addNode(local, 1, "local") || !member.addNode(runtime, 1, "runtime")
        || !listed.setValue(profile.username, 1, "username"))
        return -1;

    const QString key = QString::number(id);
    if (!store->appDoc.addNode(listed.toString(), listedProfilePath(key)))
        return -1;
    if (!store->profilesDoc.addNode(member.toString(), { key })) {
        store->appDoc.removeNode(listedProfilePath(key));
        return -1;
    }
    // Written at once even inside a batch: the result says whether the profile exists on disk.
    if (writeProfileSetting(key) && writeAppSetting())
        return id;

    store->profilesDoc.removeNode({ key });
    store->appDoc.removeNode(listedProfilePath(key));
    store->profilesPending.remove(key);
    store->folderRemover(store->settingsPaths.profileDir(id));
    updater_log::error(__LINE__, QStringLiteral("failed to save profile json"));
    return -1;
}

bool Updater::removeProfile(int profileId)
{
    Lock lock(store->storeMutex);
    updater_log::call(__LINE__, "removeProfile", { profileId });
    const QString key = QString::number(profileId);
    const bool unlisted = store->appDoc.removeNode(listedProfilePath(key));
    const bool removed = store->profilesDoc.removeNode({ key });
    store->profilesPending.remove(key);
    const bool saved = writeAppSetting();
    store->folderRemover(store->settingsPaths.profileDir(profileId));
    return unlisted && removed && saved;
}

void Updater::reloadBasisSetting()
{
    Lock lock(store->storeMutex);
    updater_log::call(__LINE__, "reloadBasisSetting");
    store->loader().reloadBasis();
}

bool Updater::saveJsonFile(const QString& path, const QString& text)
{
    toolbox::JsonDocument document;
    QString errorText;
    if (!document.fromString(text, errorText))
        return false;
    return settings_files::writeDocument(document, path);
}

QString Updater::constructDefaultProfileRuntime()
{
    updater_log::call(__LINE__, "constructDefaultProfileRuntime");
    toolbox::JsonDocument runtime;
    bool set = runtime.setValue(false, 2, "window_info", "maximize");
    set = runtime.setValue(100, 2, "window_info", "zoom_level") && set;
    set = runtime.setValue(620, 2, "window_info", "x") && set;
    set = runtime.setValue(243, 2, "window_info", "y") && set;
    set = runtime.setValue(1000, 2, "window_info", "width") && set;
    set = runtime.setValue(631, 2, "window_info", "height") && set;
    return set ? runtime.toString() : QString();
}

bool Updater::saveAppSetting()
{
    updater_log::call(__LINE__, "saveAppSetting");
    if (store->batchDepth > 0) {
        store->appPending = true;
        return true;
    }
    return writeAppSetting();
}

bool Updater::saveEnvSetting()
{
    if (store->batchDepth > 0) {
        store->envPending = true;
        return true;
    }
    return writeEnvSetting();
}

bool Updater::saveProfileSetting(int profileId)
{
    updater_log::call(__LINE__, "saveProfileSetting", { profileId });
    const QString key = QString::number(profileId);
    if (store->batchDepth > 0) {
        store->profilesPending.insert(key);
        return true;
    }
    return writeProfileSetting(key);
}

bool Updater::writeAppSetting()
{
    store->appPending = false;
    if (!saveJsonFile(store->settingsPaths.appdataFile(settings_files::appFile), store->appDoc.toString()))
        return false;
    data_manage::sync_data::uploadAppSetting();
    return true;
}

bool Updater::writeEnvSetting()
{
    store->envPending = false;
    return saveJsonFile(store->settingsPaths.appdataFile(settings_files::envFile), store->envDoc.toString());
}

bool Updater::writeProfileSetting(const QString& profileKey)
{
    store->profilesPending.remove(profileKey);
    const QString local = store->profilesDoc.toString({ profileKey, QStringLiteral("local") });
    const QString runtime = store->profilesDoc.toString({ profileKey, QStringLiteral("runtime") });
    if (local.isEmpty() || runtime.isEmpty())
        return false;
    const SettingsPaths& paths = store->settingsPaths;
    if (!settings_files::makeFolder(QDir(paths.profilesDir).filePath(profileKey)))
        return false;
    const bool localSaved = saveJsonFile(paths.profileFile(profileKey, settings_files::localFile), local);
    const bool runtimeSaved
        = saveJsonFile(paths.profileFile(profileKey, settings_files::runtimeFile), runtime);
    if (!localSaved || !runtimeSaved)
        return false;
    data_manage::sync_data::uploadProfileSetting(profileKey.toInt());
    return true;
}

bool Updater::hasProfile(int profileId) const
{
    return store->profilesDoc.nodeExist({ QString::number(profileId) });
}

int Updater::generateNewProfileID()
{
    updater_log::call(__LINE__, "generateNewProfileID");
    // Every listed profile keeps its id and folder, with or without a user name.
    QSet<int> taken;
    for (const QString& key : store->appDoc.childrenNames(1, "profiles"))
        taken.insert(key.toInt());
    for (const QString& key : store->profilesDoc.childrenNames(KeyPath()))
        taken.insert(key.toInt());
    // A leftover folder of an unlisted id is cleared before the id is used; one that cannot be
    // cleared gives its id up. The first id past the existing folders always succeeds.
    for (int id = 1;; ++id) {
        if (!taken.contains(id) && store->folderRemover(store->settingsPaths.profileDir(id)))
            return id;
    }
}

QString Updater::constructDefaultProfileLocal(int id, const ProfileInfo& profile) const
{
    ProfileInfo created = profile;
    created.id = id;
    toolbox::JsonDocument local;
    QString errorText;
    if (!local.fromString(created.toJson(), errorText))
        return QString();
    PrinterSettings basis;
    basis.width = QStringLiteral("58mm");
    bool set = local.setValue(true, 2, "general", "isLaunchAfterSystemStartupEnabled");
    set = local.setValue(QStringLiteral("basis"), 2, "general", "printerSettingsMode") && set;
    set = local.setValue(QJsonObject(), 1, "printers") && set;
    set = local.addNode(basis.toJson(), 2, "printers", "defaulePrinterProperties") && set;
    return set ? local.toString() : QString();
}

} // namespace storeops::json_db
