/*
 * Applies each write request of the settings store to its in-memory documents and then saves the
 * file it touched: the app document for printers, global print settings, tone, serial number and
 * the profile list; one profile's document for its local and runtime parts; and the env document
 * for named values. The public writes take the store's recursive mutex, log the call through
 * updater_log and run their checks before changing anything. They return false when a check, the
 * change or the save fails. Size limits are checked on the total before and after the change, so a
 * store already past a limit may still shrink. Adding and removing a profile go through
 * profile_files, which writes at once.
 */
#include "storeops/db/json_db_updater.h"

#include "json_db_p.h"
#include "profile_files.h"
#include "settings_files.h"
#include "updater_log.h"

#include <toolbox/ksid_blanking.h>
#include <toolbox/stored_text_limits.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <initializer_list>

namespace storeops::json_db {

using namespace toolbox::utility_structs;
using KeyPath = toolbox::JsonDocument::KeyPath;
using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

// Counts a page stores are printed later as they stand: a count past the limit would lay out a receipt
// of gigabytes.
bool copiesAllowed(std::initializer_list<int> counts)
{
    // Only an upper bound is checked: zero and negative counts pass, and an empty list passes as
    // well.
    return std::all_of(counts.begin(), counts.end(), [](int count) { return count <= maxPrintCopies; });
}

// The three counts of a PrintCopies, checked as one list.
bool copiesAllowed(const PrintCopies& copies)
{
    return copiesAllowed(
        { copies.copiesCountOfOrder, copies.copiesCountOfDineOrder, copies.copiesCountOfPhoneOrder });
}

// The printer id becomes its decimal key (12 gives "12") under the profile's enabled printers, as
// store_paths lays that path out.
KeyPath enabledPrinterPath(int profileId, int printerId)
{
    return store_paths::enabledPrinter(profileId, QString::number(printerId));
}

KeyPath storedPrinterPath(int printerId)
{
    // Printers shared by every profile are kept in the app document under this key.
    return store_paths::storedPrinter(QString::number(printerId));
}

// The bytes of one member of "Settings-Env.json" as its file holds it: the indentation, the quoted name,
// ": " and the value; the comma and line feed between members are not its own.
qint64 envMemberBytes(const QString& name, const QJsonValue& value)
{
    // For a string member, 4 + name + 4 + value + 2: a name and a value of text size 1 give 12
    // bytes, the length of `    "a": "b"`.
    if (value.isString())
        return 4 + toolbox::jsonTextSize(name) + 4 + toolbox::jsonTextSize(value.toString()) + 2;
    // A member of another kind, left by an earlier version or a hand: written alone, without the object
    // around it ("{\n" before, "\n}\n" after).
    return QJsonDocument(QJsonObject { { name, value } }).toJson(QJsonDocument::Indented).size() - 5;
}

// The bytes of the file of members of these sizes in all: "{\n}\n" when empty, else the members between
// "{\n" and "\n}\n", one ",\n" between two.
qint64 envFileBytes(qint64 members, qint64 memberBytes)
{
    // The 2 bytes of "{\n" and the 3 of "\n}\n" plus 2 for each of the members minus one make 3 +
    // 2 per member. Two members of 12 bytes give 3 + 24 + 4 = 31.
    return members == 0 ? 4 : 3 + memberBytes + 2 * members;
}

// What the page may change of a profile: neither its id nor whether it is in use.
const auto editableProfileFields = std::make_tuple(field("username", &ProfileInfo::username),
    field("ksid", &ProfileInfo::ksid), field("imageUrl", &ProfileInfo::imageUrl),
    field("mobile", &ProfileInfo::mobile), field("restaurantNames", &ProfileInfo::restaurantNames));

// User options kept per profile ("general" of its local file) and for the installation ("general"
// of the app file).
const auto profileUserConfigFields = std::make_tuple(
    field("isLaunchAfterSystemStartupEnabled", &UserConfig::isLaunchAfterSystemStartupEnabled),
    field("printerSettingsMode", &UserConfig::printerSettingsMode));
// updateUserConfig writes these to the app's "general" and profileUserConfigFields to the
// profile's, so one UserConfig is split across two files.
const auto installationUserConfigFields
    = std::make_tuple(field("isDevelopModelEnable", &UserConfig::isDevelopModelEnable),
        field("closeButtonAction", &UserConfig::closeButtonAction));

} // namespace

// d_ is a reference, so the private store must outlive this Updater. Every call works on its
// documents and its mutex.
Updater::Updater(JsonDBPrivate& d)
    : d_(d)
{
}

// Only the common properties and the name are stored here. Per-profile settings come later through
// enablePrinter. When addNode refuses the node, nothing is saved.
bool Updater::addPrinter(const PrinterInfo& printer)
{
    Lock lock(d_.mutex_);
    updater_log::call(__LINE__, "addPrinter", { printer.toJson() });
    PrinterProperties properties = printer.commonInfo();
    properties.name = printer.name();
    if (!d_.app_.addNode(properties.toJson(), storedPrinterPath(printer.id())))
        return false;
    return d_.saveApp();
}

bool Updater::removePrinter(int printerId)
{
    Lock lock(d_.mutex_);
    updater_log::call(__LINE__, "removePrinter", { printerId });
    // The app file is saved even when there was no such node; the result is false then.
    const bool removed = d_.app_.removeNode(storedPrinterPath(printerId));
    return d_.saveApp() && removed;
}

bool Updater::updatePrinterWidth(int printerId, const QString& width)
{
    Lock lock(d_.mutex_);
    updater_log::call(__LINE__, "updatePrinterWidth", { printerId, width });
    // An unknown printer gives false before the size check, with no error logged and nothing
    // saved.
    if (!d_.app_.nodeExist(storedPrinterPath(printerId)))
        return false;
    if (!toolbox::fitsStoredText(width, toolbox::maxFieldTextBytes)) {
        updater_log::error(__LINE__,
            QStringLiteral("a printer's width is not stored: %1")
                .arg(toolbox::tooLargeText(QStringLiteral("width"), toolbox::maxFieldTextBytes)));
        return false;
    }
    // Only the "width" member of the stored printer is replaced.
    const bool set = d_.app_.setValue(width, storedPrinterPath(printerId) << QStringLiteral("width"));
    return d_.saveApp() && set;
}

bool Updater::enablePrinter(int profileId, int printerId, const PrinterSettings& settings)
{
    Lock lock(d_.mutex_);
    updater_log::call(__LINE__, "enablePrinter", { profileId, printerId, settings.toJson() });
    // The checks run in order, and the node is added only after the counts and the profile pass.
    // No file is saved when any step fails.
    if (!copiesAllowed({ settings.copiesCountOfOrder, settings.copiesCountOfDineOrder,
            settings.copiesCountOfPhoneOrder })
        || !hasProfile(profileId)
        || !d_.profiles_.addNode(settings.toJson(), enabledPrinterPath(profileId, printerId)))
        return false;
    return d_.saveProfile(QString::number(profileId));
}

bool Updater::disablePrinter(int profileId, int printerId)
{
    Lock lock(d_.mutex_);
    updater_log::call(__LINE__, "disablePrinter", { profileId, printerId });
    if (!hasProfile(profileId))
        return false;
    const bool removed = d_.profiles_.removeNode(enabledPrinterPath(profileId, printerId));
    // The profile is saved even when the printer was not enabled; the result is false then.
    return d_.saveProfile(QString::number(profileId)) && removed;
}

bool Updater::updatePrintCopies(int profileId, int printerId, const PrintCopies& copies)
{
    Lock lock(d_.mutex_);
    updater_log::call(__LINE__, "updatePrintCopies", { profileId, printerId, copies.toJson() });
    const KeyPath printer = enabledPrinterPath(profileId, printerId);
    // The printer's node can exist only inside an existing profile, so no hasProfile check is
    // needed here.
    if (!copiesAllowed(copies) || !d_.profiles_.nodeExist(printer))
        return false;
    // Only the copy counts are written, so the other settings of the enabled printer stay as they
    // were.
    const bool set = writeFields(d_.profiles_, printer, copies, printCopiesFields);
    return d_.saveProfile(QString::number(profileId)) && set;
}

bool Updater::setBasisPrinterSettings(int profileId, const PrintCopies& copies)
{
    Lock lock(d_.mutex_);
    updater_log::call(__LINE__, "setBasisPrinterSettings", { profileId, copies.toJson() });
    // This node holds copy counts only. constructDefaultProfileLocal fills the same path of a new
    // profile with a whole PrinterSettings.
    if (!copiesAllowed(copies) || !hasProfile(profileId)
        || !d_.profiles_.addNode(copies.toJson(),
            store_paths::local(
                profileId, { QStringLiteral("printers"), QStringLiteral("defaulePrinterProperties") })))
        return false;
    return d_.saveProfile(QString::number(profileId));
}

bool Updater::setPrinterSettingsMode(int profileId, toolbox::utility_enum::PrinterSettingsMode mode)
{
    Lock lock(d_.mutex_);
    updater_log::call(__LINE__, "setPrinterSettingsMode", { profileId, static_cast<int>(mode) });
    if (!hasProfile(profileId))
        return false;
    // The mode is stored as its text form; a new profile starts with "basis".
    const bool set = d_.profiles_.setValue(toolbox::utility_enum::printerSettingsModeText(mode),
        store_paths::local(profileId, { QStringLiteral("general"), QStringLiteral("printerSettingsMode") }));
    return d_.saveProfile(QString::number(profileId)) && set;
}

bool Updater::setPrinterGlobalSettings(const GlobalPrintSettings& settings)
{
    Lock lock(d_.mutex_);
    updater_log::call(__LINE__, "setPrinterGlobalSettings", { settings.toJson() });
    // An empty text means the settings pass; otherwise the text is logged and nothing is written.
    const QString problem = toolbox::printSettingsProblem(settings);
    if (!problem.isEmpty()) {
        updater_log::error(__LINE__, QStringLiteral("the print settings are not stored: %1").arg(problem));
        return false;
    }
    // The fields go under "print" of the app document, so members not in globalPrintSettingsFields
    // stay.
    const bool set = writeFields(d_.app_, { QStringLiteral("print") }, settings, globalPrintSettingsFields);
    return d_.saveApp() && set;
}

bool Updater::setCurrentTone(const ToneInfo& tone)
{
    Lock lock(d_.mutex_);
    updater_log::call(__LINE__, "setCurrentTone", { tone.toJson() });
    // The tone is stored as a whole node under general/tone. Nothing is saved when addNode refuses
    // it.
    if (!d_.app_.addNode(tone.toJson(), { QStringLiteral("general"), QStringLiteral("tone") }))
        return false;
    return d_.saveApp();
}

bool Updater::setSN(const QString& sn)
{
    Lock lock(d_.mutex_);
    updater_log::call(__LINE__, "setSN", { sn });
    const bool set = d_.app_.setValue(sn, { QStringLiteral("sn") });
    return d_.saveApp() && set;
}

bool Updater::setEnvSettings(const QString& name, const QString& value, QString* refusal)
{
    Lock lock(d_.mutex_);
    updater_log::call(__LINE__, "setEnvSettings", { name, value });
    // Logs the detailed text, hands the caller the short reason when refusal is not null, and
    // returns false, so each check can return its result.
    const auto refuse = [refusal](int line, const QString& reason, const QString& logged) {
        updater_log::error(line, logged);
        if (refusal)
            *refusal = reason;
        return false;
    };
    // When both texts are too large, the name is the one reported to the caller.
    if (!toolbox::fitsEnvText(name) || !toolbox::fitsEnvText(value)) {
        return refuse(__LINE__,
            toolbox::tooLargeText(
                toolbox::fitsEnvText(name) ? QStringLiteral("value") : QStringLiteral("name"),
                toolbox::maxEnvTextBytes),
            QStringLiteral("a value is not stored: its name takes %1 bytes and the value %2 as written, more "
                           "than the %3 "
                           "each may take; the name: %4")
                .arg(toolbox::jsonTextSize(name))
                .arg(toolbox::jsonTextSize(value))
                .arg(toolbox::maxEnvTextBytes)
                .arg(name));
    }
    // The file as written before and after the change: a member replaced keeps its place among the others.
    const QStringList names = d_.env_.childrenNames(KeyPath {});
    qint64 members = 0;
    qint64 others = 0;
    // -1 means no stored member has this name; any measured member takes more bytes than that.
    qint64 replaced = -1;
    for (const QString& stored : names) {
        // A member that is not a string is measured as its own JSON, so members of any kind count
        // toward the total.
        const qint64 bytes = envMemberBytes(stored, d_.env_.value(KeyPath { stored }, QJsonValue()));
        if (stored == name)
            replaced = bytes;
        else
            others += bytes;
        ++members;
    }
    // With one member `"a": "b"` (12 bytes) stored, setting a new name "c" to "d" gives before = 3
    // + 12 + 2 = 17 and after = 3 + 24 + 4 = 31. Replacing "a" with "bb" gives after = 3 + 13 + 2
    // = 18.
    const qint64 before
        = replaced < 0 ? envFileBytes(members, others) : envFileBytes(members, others + replaced);
    const qint64 after
        = envFileBytes(replaced < 0 ? members + 1 : members, others + envMemberBytes(name, value));
    // The change is refused only when it both passes the limit and grows the file. Replacing a
    // value with a shorter one is still accepted on a file that is already too large.
    if (after > toolbox::maxEnvBytes && after > before) {
        return refuse(__LINE__,
            QStringLiteral("the stored values would be larger than %1.")
                .arg(toolbox::limitText(toolbox::maxEnvBytes)),
            QStringLiteral(
                "a value is not stored: the names and values stored would take %1 bytes as written, more "
                "than the %2 they may take in all; the name: %3")
                .arg(after)
                .arg(toolbox::maxEnvBytes)
                .arg(name));
    }
    // Nothing is saved when setValue fails.
    if (!d_.env_.setValue(value, KeyPath { name }))
        return false;
    return d_.saveEnv();
}

bool Updater::updateProfile(const ProfileInfo& profile, QString* refusal)
{
    Lock lock(d_.mutex_);
    toolbox::rememberKsid(profile.ksid);
    updater_log::call(__LINE__, "updateProfile", { profile.toJson() });
    // An unknown id would otherwise be listed in the app file with no folder behind it.
    if (!hasProfile(profile.id))
        return false;
    // The profile's own id is passed, so its stored texts are left out of the total they are
    // replacing.
    const QString problem = profileProblem(profile, profile.id);
    if (!problem.isEmpty()) {
        updater_log::error(
            __LINE__, QStringLiteral("profile %1 is not changed: %2").arg(profile.id).arg(problem));
        if (refusal)
            *refusal = problem;
        return false;
    }
    bool set = writeFields(d_.profiles_, store_paths::local(profile.id), profile, editableProfileFields);
    // The user name listed in the app document is kept in step with the one in the profile's local
    // part.
    set = d_.app_.setValue(
              profile.username, store_paths::listedProfile(QString::number(profile.id)) << "username")
        && set;
    // Both files are saved even when a write failed; any failure makes the result false.
    const bool appSaved = d_.saveApp();
    const bool profileSaved = d_.saveProfile(QString::number(profile.id));
    return set && appSaved && profileSaved;
}

bool Updater::updateUserConfig(int profileId, const UserConfig& config)
{
    Lock lock(d_.mutex_);
    updater_log::call(__LINE__, "updateUserConfig", { profileId, config.toJson() });
    if (!hasProfile(profileId))
        return false;
    bool set = writeFields(d_.profiles_, store_paths::local(profileId, { QStringLiteral("general") }), config,
        profileUserConfigFields);
    // The installation options are written even when the per-profile ones failed.
    set = writeFields(d_.app_, { QStringLiteral("general") }, config, installationUserConfigFields) && set;
    const bool profileSaved = d_.saveProfile(QString::number(profileId));
    const bool appSaved = d_.saveApp();
    return set && profileSaved && appSaved;
}

bool Updater::updateWindowInfo(int profileId, const WindowInfo& window)
{
    Lock lock(d_.mutex_);
    updater_log::call(__LINE__, "updateWindowInfo", { profileId, window.toJson() });
    if (!hasProfile(profileId))
        return false;
    // The window geometry lives in the runtime part, beside the local part of the same profile.
    const bool set = writeFields(d_.profiles_,
        store_paths::runtime(profileId, { QStringLiteral("window_info") }), window, windowInfoFields);
    return d_.saveProfile(QString::number(profileId)) && set;
}

int Updater::addProfile(const ProfileInfo& profile, QString* refusal)
{
    Lock lock(d_.mutex_);
    toolbox::rememberKsid(profile.ksid);
    updater_log::call(__LINE__, "addProfile", { profile.toJson() });
    // No stored key is "-1", so every stored profile counts toward the total and nothing is given
    // up.
    const QString problem = profileProblem(profile, -1);
    if (!problem.isEmpty()) {
        updater_log::error(__LINE__, QStringLiteral("a profile is not added: %1").arg(problem));
        if (refusal)
            *refusal = problem;
        return -1;
    }
    // Picking the id may already delete a leftover folder of an unlisted id.
    const int id = profile_files::newProfileId(d_);
    const QString local = constructDefaultProfileLocal(id, profile);
    const QString runtime = constructDefaultProfileRuntime();
    // The local text is logged without its ksid; the runtime text holds only window geometry.
    if (local.isEmpty() || runtime.isEmpty()) {
        updater_log::error(__LINE__,
            QStringLiteral("profile josn file is empty, LOCAL:%1\n RUNTIME:%2")
                .arg(updater_log::withoutKsid(local), runtime));
        return -1;
    }

    // profile_files::create writes the files at once and gives the id, or -1 with the documents
    // restored.
    return profile_files::create(d_, id, local, runtime, profile.username);
}

bool Updater::removeProfile(int profileId)
{
    Lock lock(d_.mutex_);
    updater_log::call(__LINE__, "removeProfile", { profileId });
    return profile_files::remove(d_, profileId);
}

void Updater::reloadBasisSetting()
{
    Lock lock(d_.mutex_);
    updater_log::call(__LINE__, "reloadBasisSetting");
    // The basis document is replaced from its file in the app data folder; no result reaches the
    // caller.
    d_.basis_.fromFile(d_.paths_.appdataFile(settings_files::basisFile));
}

// Takes no lock and touches no document of the store. The text must parse as JSON, and the parse
// error text is dropped. The file is written with owner-only permissions.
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
    // Builds a standalone document and takes no lock. An empty text on failure makes addProfile
    // refuse the profile.
    updater_log::call(__LINE__, "constructDefaultProfileRuntime");
    WindowInfo window;
    window.x = 620;
    window.y = 243;
    window.width = 1000;
    window.height = 631;
    toolbox::JsonDocument runtime;
    return writeFields(runtime, { QStringLiteral("window_info") }, window, windowInfoFields)
        ? runtime.toString()
        : QString();
}

bool Updater::hasProfile(int profileId) const
{
    // Looks only at the profiles document's top-level keys, not at the app's profile list.
    return d_.profiles_.nodeExist({ QString::number(profileId) });
}

QString Updater::profileProblem(const ProfileInfo& profile, int replacedId) const
{
    // The profile's own texts are checked first; the total over all profiles is checked second.
    const QString problem = toolbox::profileTextsProblem(profile);
    if (!problem.isEmpty())
        return problem;
    // Every stored profile's texts before and after the change: a profile replaced gives its own up.
    qint64 others = 0;
    qint64 replaced = 0;
    for (const QString& key : d_.profiles_.childrenNames(KeyPath {})) {
        ProfileInfo stored;
        // Only the editable fields are read back, which are the ones profileTextsBytes measures.
        readFields(d_.profiles_, KeyPath { key, QStringLiteral("local") }, stored, editableProfileFields);
        const qint64 bytes = toolbox::profileTextsBytes(stored);
        if (key == QString::number(replacedId))
            replaced = bytes;
        else
            others += bytes;
    }
    const qint64 after = others + toolbox::profileTextsBytes(profile);
    // With others at 900, the replaced profile at 200 and the new texts at 150, after is 1050.
    // Even past the limit this is accepted, since it is not more than the 1100 stored before.
    if (after <= toolbox::maxProfilesBytes || after <= others + replaced)
        return QString();
    updater_log::error(__LINE__,
        QStringLiteral("the stored profiles' texts would take %1 bytes as written, more than the %2 they may "
                       "take in all")
            .arg(after)
            .arg(toolbox::maxProfilesBytes));
    return toolbox::profilesTooLargeText();
}

QString Updater::constructDefaultProfileLocal(int id, const ProfileInfo& profile) const
{
    // The copy carries the new id, so the stored local part records it.
    ProfileInfo created = profile;
    created.id = id;
    toolbox::JsonDocument local;
    QString errorText;
    if (!local.fromString(created.toJson(), errorText))
        return QString();
    PrinterSettings basis;
    // The default printer properties of a new profile start with a width of "58mm".
    basis.width = QStringLiteral("58mm");
    bool set = local.setValue(
        true, { QStringLiteral("general"), QStringLiteral("isLaunchAfterSystemStartupEnabled") });
    set = local.setValue(
              QStringLiteral("basis"), { QStringLiteral("general"), QStringLiteral("printerSettingsMode") })
        && set;
    // "printers" is set to an empty object before the default node is added beneath it.
    set = local.setValue(QJsonObject(), { QStringLiteral("printers") }) && set;
    set = local.addNode(
              basis.toJson(), { QStringLiteral("printers"), QStringLiteral("defaulePrinterProperties") })
        && set;
    // Any failed step gives an empty text, which addProfile treats as failure.
    return set ? local.toString() : QString();
}

} // namespace storeops::json_db
