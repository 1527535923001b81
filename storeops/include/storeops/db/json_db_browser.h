#pragma once

#include <toolbox/utility_structs/global_print_settings.h>
#include <toolbox/utility_structs/print_copies.h>
#include <toolbox/utility_structs/printer_info.h>
#include <toolbox/utility_structs/printer_properties.h>
#include <toolbox/utility_structs/printer_settings.h>
#include <toolbox/utility_structs/profile_info.h>
#include <toolbox/utility_structs/proxy_server_info.h>
#include <toolbox/utility_structs/resource_file_info.h>
#include <toolbox/utility_structs/tone_info.h>
#include <toolbox/utility_structs/user_config.h>
#include <toolbox/utility_structs/utility_enum.h>
#include <toolbox/utility_structs/window_info.h>

#include <QList>
#include <QMap>
#include <QString>

namespace storeops::json_db {

class JsonDBPrivate;

// The read interface of the settings store. Every reader answers from the documents in memory,
// under the store lock, and falls back on a default for anything missing or of another JSON type;
// no reader fails or changes a document. Any thread.
class Browser
{
public:
    explicit Browser(JsonDBPrivate& d);

    // The server's base address + "/" + name; "" when no base address is set.
    QString apiUrl(const QString& name) const;
    QString startUrl() const;
    QString settingVersion() const;
    QString sn() const;
    QString getEnvSettings(const QString& name) const;

    QList<toolbox::utility_structs::ToneInfo> allTones() const;
    toolbox::utility_structs::ToneInfo currentTone() const;
    toolbox::utility_structs::GlobalPrintSettings globalPrintSettings() const;
    QList<toolbox::utility_structs::ProxyServerInfo> proxyServersInfo() const;
    QList<toolbox::utility_structs::ResourceFileInfo> resourceFilesInfo() const;

    toolbox::utility_structs::ProfileInfo profileInfo(int profileId) const;
    QString profileName(int profileId) const;
    // The profiles that have a user name, by id.
    QMap<int, QString> profilesMap() const;
    toolbox::utility_structs::UserConfig userConfig(int profileId) const;
    toolbox::utility_enum::PrinterSettingsMode printerSettingsMode(int profileId) const;
    bool hasAppLaunchAtStartUp() const;
    toolbox::utility_structs::WindowInfo windowInfo(int profileId) const;

    // The basis mode's copy counts, with the paper width of printer 0.
    toolbox::utility_structs::PrinterSettings basisPrinterSettings(int profileId) const;
    toolbox::utility_structs::PrinterSettings printSettings(int profileId, int printerId) const;
    toolbox::utility_structs::PrintCopies printCopies(int profileId, int printerId) const;
    // The printers the profile prints on, with its copy counts.
    QMap<int, toolbox::utility_structs::PrintCopies> enabledPrintCopies(int profileId) const;
    // The printers known to the installation.
    QMap<int, toolbox::utility_structs::PrinterProperties> printerCommonInfoList() const;
    QList<toolbox::utility_structs::PrinterInfo> printerList() const;
    toolbox::utility_structs::PrinterInfo printerInfo(int printerId) const;
    toolbox::utility_structs::PrinterInfo printerInfo(int profileId, int printerId) const;
    // The profile's enabled printers that the installation still knows, ascending id.
    QList<toolbox::utility_structs::PrinterInfo> enabledPrinterList(int profileId) const;

private:
    JsonDBPrivate& d_;
};

} // namespace storeops::json_db
