/*
 * Reads settings out of the store's documents for callers: URLs, versions, tones, proxies,
 * resource digests, profile data and printer settings. Each method locks the shared recursive
 * mutex, so it may call other Browser methods while holding it. Some values missing from the app
 * document fall back on the basis document, and malformed list entries are skipped silently.
 * Printer information joins two sources: properties and width come from the app document's
 * "print"/"printers", while per-profile copy counts come from the profiles document, capped at
 * maxPrintCopies.
 */
#include "storeops/db/json_db_browser.h"

#include "json_db_p.h"

#include <toolbox/ksid_blanking.h>
#include <toolbox/log/normal_log.h>

#include <QJsonArray>
#include <QJsonObject>

namespace storeops::json_db {

using namespace toolbox::utility_structs;
using KeyPath = toolbox::JsonDocument::KeyPath;

namespace {

// The width used when the installation's printer entry has none.
const QString defaultWidth = QStringLiteral("58mm");
const QString kLogSource = QStringLiteral("src/db/json_db_browser");

// A count above maxPrintCopies, stored before the writers refused such counts, would make every
// receipt of the printer fail: it is read as that most, and the log says so.
template <typename Counts> Counts withCopiesAtMost(Counts counts, int profileId, const QString& printerKey)
{
    // Each of the three counts is capped separately; counts at or below the cap, negative ones
    // included, pass through unchanged.
    for (int* count :
        { &counts.copiesCountOfOrder, &counts.copiesCountOfDineOrder, &counts.copiesCountOfPhoneOrder }) {
        if (*count > maxPrintCopies) {
            toolbox::log::NormalLog(QStringLiteral("warning"), kLogSource, __LINE__)
                << QStringLiteral("profile %1, printer %2: %3 copies stored, %4 read")
                       .arg(QString::number(profileId), printerKey, QString::number(*count),
                           QString::number(maxPrintCopies));
            *count = maxPrintCopies;
        }
    }
    return counts;
}

QJsonObject objectAt(const toolbox::JsonDocument& document, const KeyPath& path)
{
    // An empty object is the fallback, and callers treat it as "no entry".
    return document.value(path, QJsonObject());
}

// Copy counts of a profile's printer entry; the width always comes from the installation's
// printer, never from the profile's own entry.
PrinterSettings settingsWithWidth(
    const QJsonObject& counts, const QString& width, int profileId, const QString& printerKey)
{
    PrinterSettings settings;
    // With no counts, a default PrinterSettings is returned, and its width is not set from the app
    // document either.
    if (counts.isEmpty())
        return settings;
    settings = withCopiesAtMost(
        PrinterSettings::fromJson(toolbox::JsonDocument::nodeToString(counts)), profileId, printerKey);
    settings.width = width;
    return settings;
}

PrintCopies copiesOf(const QJsonObject& counts, int profileId, const QString& printerKey)
{
    return withCopiesAtMost(
        PrintCopies::fromJson(toolbox::JsonDocument::nodeToString(counts)), profileId, printerKey);
}

} // namespace

Browser::Browser(JsonDBPrivate& d)
    : d_(d)
{
}

QString Browser::apiUrl(const QString& name) const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    // The app document's "basis"/"capi_url" wins over the basis file's "capi_url". For example,
    // base "B" and name "orders" give "B/orders"; with no base at all the result is empty rather
    // than "/orders".
    QString base = d_.app_.value({ QStringLiteral("basis"), QStringLiteral("capi_url") }, QString());
    if (base.isEmpty())
        base = d_.basis_.value({ QStringLiteral("capi_url") }, QString());
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + name;
}

QString Browser::startUrl() const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    const QString start = d_.app_.value({ QStringLiteral("basis"), QStringLiteral("start_url") }, QString());
    // The same fallback applies, but the URL is returned as stored.
    return start.isEmpty() ? d_.basis_.value({ QStringLiteral("start_url") }, QString()) : start;
}

QString Browser::settingVersion() const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    return d_.basis_.value({ QStringLiteral("version") }, QString());
}

QString Browser::sn() const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    return d_.app_.value({ QStringLiteral("sn") }, QString());
}

QString Browser::getEnvSettings(const QString& name) const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    // The name is a single key at the top level of the env document.
    return d_.env_.value(KeyPath { name }, QString());
}

QList<ToneInfo> Browser::allTones() const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    QList<ToneInfo> tones;
    for (const QString& text : d_.basis_.array({ QStringLiteral("tones") }, QList<QString>()))
        tones.append(ToneInfo::fromJson(text));
    return tones;
}

ToneInfo Browser::currentTone() const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    return ToneInfo::fromJson(d_.app_.toString({ QStringLiteral("general"), QStringLiteral("tone") }));
}

GlobalPrintSettings Browser::globalPrintSettings() const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    return GlobalPrintSettings::fromJson(d_.app_.toString({ QStringLiteral("print") }));
}

QList<ProxyServerInfo> Browser::proxyServersInfo() const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    QList<ProxyServerInfo> proxies;
    for (const QJsonValue& element : d_.basis_.value({ QStringLiteral("proxy_servers") }, QJsonArray())) {
        const QJsonObject proxy = element.toObject();
        // An entry is kept only if it is an object with string host and ip and a numeric port;
        // e.g. a port stored as the text "8080" drops the whole entry.
        if (proxy.isEmpty() || !proxy.value(QLatin1String("host")).isString()
            || !proxy.value(QLatin1String("ip")).isString() || !proxy.value(QLatin1String("port")).isDouble())
            continue;
        proxies.append(
            { proxy.value(QLatin1String("host")).toString(), proxy.value(QLatin1String("ip")).toString(),
                toolbox::value(proxy.value(QLatin1String("port")), 0) });
    }
    return proxies;
}

QList<ResourceFileInfo> Browser::resourceFilesInfo() const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    QList<ResourceFileInfo> files;
    for (const QJsonValue& element : d_.basis_.value({ QStringLiteral("resources") }, QJsonArray())) {
        const QJsonObject file = element.toObject();
        // Entries whose filename or sha1 isn't a string are skipped, so checkResourceFiles never
        // compares them.
        if (!file.value(QLatin1String("filename")).isString()
            || !file.value(QLatin1String("sha1")).isString())
            continue;
        files.append({ file.value(QLatin1String("filename")).toString(),
            file.value(QLatin1String("sha1")).toString() });
    }
    return files;
}

ProfileInfo Browser::profileInfo(int profileId) const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    const ProfileInfo info = ProfileInfo::fromJson(d_.profiles_.toString(store_paths::local(profileId)));
    // Wherever the stored key turns up in a logged text, under whatever name, it is masked.
    toolbox::rememberKsid(info.ksid);
    return info;
}

QString Browser::profileName(int profileId) const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    return d_.profiles_.value(store_paths::local(profileId, { QStringLiteral("username") }), QString());
}

QMap<int, QString> Browser::profilesMap() const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    QMap<int, QString> profiles;
    // Profiles without a username are left out, and a key that isn't a number becomes 0 through
    // toInt.
    for (const QString& key : d_.profiles_.childrenNames(KeyPath())) {
        const QString name = d_.profiles_.value(
            KeyPath { key, QStringLiteral("local"), QStringLiteral("username") }, QString());
        if (!name.isEmpty())
            profiles.insert(key.toInt(), name);
    }
    return profiles;
}

UserConfig Browser::userConfig(int profileId) const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    UserConfig config;
    // The startup flag is read per profile, while closeButtonAction and isDevelopModelEnable come
    // from the app document and are the same for every profile.
    config.isLaunchAfterSystemStartupEnabled = d_.profiles_.value(
        store_paths::local(
            profileId, { QStringLiteral("general"), QStringLiteral("isLaunchAfterSystemStartupEnabled") }),
        false);
    config.closeButtonAction
        = d_.app_.value({ QStringLiteral("general"), QStringLiteral("closeButtonAction") }, QString());
    config.isDevelopModelEnable
        = d_.app_.value({ QStringLiteral("general"), QStringLiteral("isDevelopModelEnable") }, false);
    config.printerSettingsMode
        = toolbox::utility_enum::printerSettingsModeText(printerSettingsMode(profileId));
    return config;
}

toolbox::utility_enum::PrinterSettingsMode Browser::printerSettingsMode(int profileId) const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    // A member of another JSON type is no "basis" either: only a missing member falls back on it.
    const KeyPath path
        = store_paths::local(profileId, { QStringLiteral("general"), QStringLiteral("printerSettingsMode") });
    if (!d_.profiles_.nodeExist(path))
        return toolbox::utility_enum::Basis;
    return toolbox::utility_enum::printerSettingsModeFromText(d_.profiles_.value(path, QString()));
}

bool Browser::hasAppLaunchAtStartUp() const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    // profilesMap locks the mutex again, which the recursive mutex allows. Profiles without a
    // username are never checked.
    const QMap<int, QString> profiles = profilesMap();
    for (auto it = profiles.cbegin(); it != profiles.cend(); ++it) {
        if (d_.profiles_.value(
                store_paths::local(it.key(),
                    { QStringLiteral("general"), QStringLiteral("isLaunchAfterSystemStartupEnabled") }),
                false))
            return true;
    }
    return false;
}

WindowInfo Browser::windowInfo(int profileId) const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    WindowInfo window;
    // Only the fields listed in windowInfoFields are copied from the profile's runtime
    // "window_info".
    readFields(d_.profiles_, store_paths::runtime(profileId, { QStringLiteral("window_info") }), window,
        windowInfoFields);
    return window;
}

PrinterSettings Browser::basisPrinterSettings(int profileId) const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    // The profile's copy counts are stored under this key, while the width comes from printer "0"
    // of the app document.
    const QString basisKey = QStringLiteral("defaulePrinterProperties");
    const QJsonObject counts = objectAt(d_.profiles_, store_paths::enabledPrinter(profileId, basisKey));
    return settingsWithWidth(counts,
        d_.app_.value(
            store_paths::storedPrinter(QStringLiteral("0")) << QStringLiteral("width"), defaultWidth),
        profileId, basisKey);
}

PrinterSettings Browser::printSettings(int profileId, int printerId) const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    const QString printerKey = QString::number(printerId);
    // The width comes from the app document's entry for this printer, or defaultWidth when it has
    // none; a profile with no counts for it gets default settings.
    const QJsonObject counts = objectAt(d_.profiles_, store_paths::enabledPrinter(profileId, printerKey));
    return settingsWithWidth(counts,
        d_.app_.value(store_paths::storedPrinter(printerKey) << QStringLiteral("width"), defaultWidth),
        profileId, printerKey);
}

PrintCopies Browser::printCopies(int profileId, int printerId) const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    const QString printerKey = QString::number(printerId);
    const QJsonObject counts = objectAt(d_.profiles_, store_paths::enabledPrinter(profileId, printerKey));
    // A printer the profile doesn't use gets default copies, without the cap or the log.
    return counts.isEmpty() ? PrintCopies() : copiesOf(counts, profileId, printerKey);
}

QMap<int, PrintCopies> Browser::enabledPrintCopies(int profileId) const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    QMap<int, PrintCopies> copies;
    const QJsonObject printers
        = objectAt(d_.profiles_, store_paths::local(profileId, { QStringLiteral("printers") }));
    for (auto it = printers.constBegin(); it != printers.constEnd(); ++it) {
        bool isNumber = false;
        // Keys that aren't numbers are skipped, e.g. the "defaulePrinterProperties" entry that
        // basisPrinterSettings reads, and so are values that aren't non-empty objects.
        const int printerId = it.key().toInt(&isNumber);
        const QJsonObject counts = it.value().toObject();
        if (isNumber && !counts.isEmpty())
            copies.insert(printerId, copiesOf(counts, profileId, it.key()));
    }
    return copies;
}

QMap<int, PrinterProperties> Browser::printerCommonInfoList() const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    QMap<int, PrinterProperties> printers;
    const QJsonObject stored
        = d_.app_.value({ QStringLiteral("print"), QStringLiteral("printers") }, QJsonObject());
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        const QJsonObject properties = it.value().toObject();
        if (!properties.isEmpty())
            printers.insert(it.key().toInt(),
                PrinterProperties::fromJson(toolbox::JsonDocument::nodeToString(properties)));
    }
    return printers;
}

QList<PrinterInfo> Browser::printerList() const
{
    // Every printer the installation knows is reported as enabled, whatever any profile uses.
    QList<PrinterInfo> printers;
    const QMap<int, PrinterProperties> stored = printerCommonInfoList();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        PrinterInfo printer;
        printer.setID(it.key());
        printer.setProperties(it.value());
        printer.setEnable(true);
        printers.append(printer);
    }
    return printers;
}

PrinterInfo Browser::printerInfo(int printerId) const
{
    const QMap<int, PrinterProperties> stored = printerCommonInfoList();
    PrinterInfo printer;
    // For an unknown id, a default-constructed PrinterInfo is returned.
    if (!stored.contains(printerId))
        return printer;
    printer.setID(printerId);
    printer.setEnable(true);
    printer.setProperties(stored.value(printerId));
    printer.setPrintCopies(PrintCopies());
    return printer;
}

PrinterInfo Browser::printerInfo(int profileId, int printerId) const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    const QMap<int, PrinterProperties> stored = printerCommonInfoList();
    PrinterInfo printer;
    // An unknown printer gets id -1 and no properties, but its enabled flag and copies are still
    // read from the profile.
    printer.setID(stored.contains(printerId) ? printerId : -1);
    if (stored.contains(printerId))
        printer.setProperties(stored.value(printerId));
    printer.setEnable(
        d_.profiles_.nodeExist(store_paths::enabledPrinter(profileId, QString::number(printerId))));
    printer.setPrintCopies(printCopies(profileId, printerId));
    return printer;
}

QList<PrinterInfo> Browser::enabledPrinterList(int profileId) const
{
    std::lock_guard<std::recursive_mutex> lock(d_.mutex_);
    const QMap<int, PrinterProperties> stored = printerCommonInfoList();
    const QMap<int, PrintCopies> enabled = enabledPrintCopies(profileId);
    QList<PrinterInfo> printers;
    // Lists only printers that the profile enables and the installation also knows, ordered by id
    // as the QMap keeps them.
    for (auto it = enabled.cbegin(); it != enabled.cend(); ++it) {
        if (!stored.contains(it.key()))
            continue;
        PrinterInfo printer;
        printer.setID(it.key());
        printer.setProperties(stored.value(it.key()));
        printer.setEnable(true);
        printer.setPrintCopies(it.value());
        printers.append(printer);
    }
    return printers;
}

} // namespace storeops::json_db
