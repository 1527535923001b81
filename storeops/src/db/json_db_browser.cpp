#include "storeops/db/json_db_browser.h"

#include "storeops/db/json_db.h"

#include <QJsonArray>
#include <QJsonObject>

namespace storeops::json_db {

using namespace toolbox::utility_structs;
using KeyPath = toolbox::JsonDocument::KeyPath;

namespace {

const QString defaultWidth = QStringLiteral("58mm");

KeyPath localPath(int profileId, const KeyPath& path = KeyPath())
{
    return KeyPath { QString::number(profileId), QStringLiteral("local") } + path;
}

KeyPath runtimePath(int profileId, const KeyPath& path)
{
    return KeyPath { QString::number(profileId), QStringLiteral("runtime") } + path;
}

KeyPath storedPrinterPath(const QString& printerKey)
{
    return { QStringLiteral("print"), QStringLiteral("printers"), printerKey };
}

KeyPath enabledPrinterPath(int profileId, const QString& printerKey)
{
    return localPath(profileId, { QStringLiteral("printers"), printerKey });
}

QJsonObject objectAt(const toolbox::JsonDocument& document, const KeyPath& path)
{
    return document.value(path, QJsonObject());
}

// Copy counts of a profile's printer entry; the width always comes from the installation's
// printer, never from the profile's own entry.
PrinterSettings settingsWithWidth(const QJsonObject& counts, const QString& width)
{
    PrinterSettings settings;
    if (counts.isEmpty())
        return settings;
    settings = PrinterSettings::fromJson(toolbox::JsonDocument::nodeToString(counts));
    settings.width = width;
    return settings;
}

} // namespace

Browser::Browser(JsonDB* store)
    : store(store)
{
}

QString Browser::apiUrl(const QString& name) const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    QString base = store->appDoc.value(QString(), 2, "basis", "capi_url");
    if (base.isEmpty())
        base = store->basisDoc.value(QString(), 1, "capi_url");
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + name;
}

QString Browser::startUrl() const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    const QString start = store->appDoc.value(QString(), 2, "basis", "start_url");
    return start.isEmpty() ? store->basisDoc.value(QString(), 1, "start_url") : start;
}

QString Browser::settingVersion() const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    return store->basisDoc.value(QString(), 1, "version");
}

QString Browser::sn() const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    return store->appDoc.value(QString(), 1, "sn");
}

QString Browser::getEnvSettings(const QString& name) const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    return store->envDoc.value(KeyPath { name }, QString());
}

QList<ToneInfo> Browser::allTones() const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    QList<ToneInfo> tones;
    for (const QString& text : store->basisDoc.array(QList<QString>(), 1, "tones"))
        tones.append(ToneInfo::fromJson(text));
    return tones;
}

ToneInfo Browser::currentTone() const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    return ToneInfo::fromJson(store->appDoc.toString(2, "general", "tone"));
}

GlobalPrintSettings Browser::globalPrintSettings() const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    return GlobalPrintSettings::fromJson(store->appDoc.toString(1, "print"));
}

QList<ProxyServerInfo> Browser::proxyServersInfo() const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    QList<ProxyServerInfo> proxies;
    for (const QJsonValue& element : store->basisDoc.value(QJsonArray(), 1, "proxy_servers")) {
        const QJsonObject proxy = element.toObject();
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
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    QList<ResourceFileInfo> files;
    for (const QJsonValue& element : store->basisDoc.value(QJsonArray(), 1, "resources")) {
        const QJsonObject file = element.toObject();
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
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    return ProfileInfo::fromJson(store->profilesDoc.toString(localPath(profileId)));
}

QString Browser::profileName(int profileId) const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    return store->profilesDoc.value(localPath(profileId, { QStringLiteral("username") }), QString());
}

QMap<int, QString> Browser::profilesMap() const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    QMap<int, QString> profiles;
    for (const QString& key : store->profilesDoc.childrenNames(KeyPath())) {
        const QString name = store->profilesDoc.value(
            KeyPath { key, QStringLiteral("local"), QStringLiteral("username") }, QString());
        if (!name.isEmpty())
            profiles.insert(key.toInt(), name);
    }
    return profiles;
}

UserConfig Browser::userConfig(int profileId) const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    UserConfig config;
    config.isLaunchAfterSystemStartupEnabled = store->profilesDoc.value(
        localPath(
            profileId, { QStringLiteral("general"), QStringLiteral("isLaunchAfterSystemStartupEnabled") }),
        false);
    config.closeButtonAction = store->appDoc.value(QString(), 2, "general", "closeButtonAction");
    config.isDevelopModelEnable = store->appDoc.value(false, 2, "general", "isDevelopModelEnable");
    config.printerSettingsMode
        = toolbox::utility_enum::printerSettingsModeText(printerSettingsMode(profileId));
    return config;
}

toolbox::utility_enum::PrinterSettingsMode Browser::printerSettingsMode(int profileId) const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    // A member of another JSON type is no "basis" either: only a missing member falls back on it.
    const KeyPath path
        = localPath(profileId, { QStringLiteral("general"), QStringLiteral("printerSettingsMode") });
    if (!store->profilesDoc.nodeExist(path))
        return toolbox::utility_enum::Basis;
    return toolbox::utility_enum::printerSettingsModeFromText(store->profilesDoc.value(path, QString()));
}

bool Browser::hasAppLaunchAtStartUp() const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    const QMap<int, QString> profiles = profilesMap();
    for (auto it = profiles.cbegin(); it != profiles.cend(); ++it) {
        if (store->profilesDoc.value(
                localPath(it.key(),
                    { QStringLiteral("general"), QStringLiteral("isLaunchAfterSystemStartupEnabled") }),
                false))
            return true;
    }
    return false;
}

WindowInfo Browser::windowInfo(int profileId) const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    const auto member = [&](const char* name) { return runtimePath(profileId, { "window_info", name }); };
    WindowInfo window;
    window.maximize = store->profilesDoc.value(member("maximize"), window.maximize);
    window.zoom_level = store->profilesDoc.value(member("zoom_level"), window.zoom_level);
    window.x = store->profilesDoc.value(member("x"), window.x);
    window.y = store->profilesDoc.value(member("y"), window.y);
    window.width = store->profilesDoc.value(member("width"), window.width);
    window.height = store->profilesDoc.value(member("height"), window.height);
    return window;
}

PrinterSettings Browser::basisPrinterSettings(int profileId) const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    const QJsonObject counts = objectAt(
        store->profilesDoc, enabledPrinterPath(profileId, QStringLiteral("defaulePrinterProperties")));
    return settingsWithWidth(counts,
        store->appDoc.value(storedPrinterPath(QStringLiteral("0")) << QStringLiteral("width"), defaultWidth));
}

PrinterSettings Browser::printSettings(int profileId, int printerId) const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    const QString printerKey = QString::number(printerId);
    const QJsonObject counts = objectAt(store->profilesDoc, enabledPrinterPath(profileId, printerKey));
    return settingsWithWidth(
        counts, store->appDoc.value(storedPrinterPath(printerKey) << QStringLiteral("width"), defaultWidth));
}

PrintCopies Browser::printCopies(int profileId, int printerId) const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    const QJsonObject counts
        = objectAt(store->profilesDoc, enabledPrinterPath(profileId, QString::number(printerId)));
    return counts.isEmpty() ? PrintCopies()
                            : PrintCopies::fromJson(toolbox::JsonDocument::nodeToString(counts));
}

QMap<int, PrintCopies> Browser::enabledPrintCopies(int profileId) const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    QMap<int, PrintCopies> copies;
    const QJsonObject printers
        = objectAt(store->profilesDoc, localPath(profileId, { QStringLiteral("printers") }));
    for (auto it = printers.constBegin(); it != printers.constEnd(); ++it) {
        bool isNumber = false;
        const int printerId = it.key().toInt(&isNumber);
        const QJsonObject counts = it.value().toObject();
        if (isNumber && !counts.isEmpty())
            copies.insert(printerId, PrintCopies::fromJson(toolbox::JsonDocument::nodeToString(counts)));
    }
    return copies;
}

QMap<int, PrinterProperties> Browser::printerCommonInfoList() const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    QMap<int, PrinterProperties> printers;
    const QJsonObject stored = store->appDoc.value(QJsonObject(), 2, "print", "printers");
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
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    const QMap<int, PrinterProperties> stored = printerCommonInfoList();
    PrinterInfo printer;
    printer.setID(stored.contains(printerId) ? printerId : -1);
    if (stored.contains(printerId))
        printer.setProperties(stored.value(printerId));
    printer.setEnable(
        store->profilesDoc.nodeExist(enabledPrinterPath(profileId, QString::number(printerId))));
    printer.setPrintCopies(printCopies(profileId, printerId));
    return printer;
}

QList<PrinterInfo> Browser::enabledPrinterList(int profileId) const
{
    std::lock_guard<std::recursive_mutex> lock(store->storeMutex);
    const QMap<int, PrinterProperties> stored = printerCommonInfoList();
    const QMap<int, PrintCopies> enabled = enabledPrintCopies(profileId);
    QList<PrinterInfo> printers;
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
