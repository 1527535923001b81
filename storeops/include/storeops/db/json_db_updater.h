#pragma once

#include <toolbox/utility_structs/global_print_settings.h>
#include <toolbox/utility_structs/print_copies.h>
#include <toolbox/utility_structs/printer_info.h>
#include <toolbox/utility_structs/printer_settings.h>
#include <toolbox/utility_structs/profile_info.h>
#include <toolbox/utility_structs/tone_info.h>
#include <toolbox/utility_structs/user_config.h>
#include <toolbox/utility_structs/utility_enum.h>
#include <toolbox/utility_structs/window_info.h>

#include <QString>

namespace storeops::json_db {

class JsonDBPrivate;

// The write interface of the settings store. Each operation edits the documents in memory and
// rewrites the affected files (0600 files in 0700 folders, replaced whole), holding the store lock
// across both; it returns true only when every edit and every write succeeded. A failed write keeps
// the previous file and leaves the change in memory for the next write of that file. Inside a Batch
// the writes wait for the batch's end, except those of addProfile and removeProfile. Any thread.
class Updater
{
public:
    explicit Updater(JsonDBPrivate& d);

    bool addPrinter(const toolbox::utility_structs::PrinterInfo& printer);
    bool removePrinter(int printerId);
    // Only for a printer the installation knows; false, storing nothing and logging why, for a width above
    // toolbox::maxFieldTextBytes.
    bool updatePrinterWidth(int printerId, const QString& width);
    bool enablePrinter(
        int profileId, int printerId, const toolbox::utility_structs::PrinterSettings& settings);
    bool disablePrinter(int profileId, int printerId);
    // Only for a printer the profile prints on.
    bool updatePrintCopies(int profileId, int printerId, const toolbox::utility_structs::PrintCopies& copies);
    bool setBasisPrinterSettings(int profileId, const toolbox::utility_structs::PrintCopies& copies);
    bool setPrinterSettingsMode(int profileId, toolbox::utility_enum::PrinterSettingsMode mode);
    // False, storing nothing and logging why, for a text above toolbox::maxFieldTextBytes.
    bool setPrinterGlobalSettings(const toolbox::utility_structs::GlobalPrintSettings& settings);
    bool setCurrentTone(const toolbox::utility_structs::ToneInfo& tone);
    bool setSN(const QString& sn);
    // False, storing nothing and logging why, for a name or value above toolbox::maxEnvTextBytes, or a
    // change that would bring "Settings-Env.json" as written above toolbox::maxEnvBytes and adds to it;
    // the error the page hears then goes to refusal, when given.
    bool setEnvSettings(const QString& name, const QString& value, QString* refusal = nullptr);
    // The profile is the one of the record's id; false for a profile the store does not hold, and,
    // storing nothing and logging why, for a text above its bound (toolbox::profileTextsProblem) or a
    // change that would bring the stored profiles' texts above toolbox::maxProfilesBytes and adds to them;
    // the error the page hears then goes to refusal, when given.
    bool updateProfile(const toolbox::utility_structs::ProfileInfo& profile, QString* refusal = nullptr);
    bool updateUserConfig(int profileId, const toolbox::utility_structs::UserConfig& config);
    bool updateWindowInfo(int profileId, const toolbox::utility_structs::WindowInfo& window);

    // Creates the profile's folder and files and lists it; the new id, or -1 with nothing left behind (also,
    // logged and with the page's error in refusal when given, for texts refused as updateProfile refuses
    // them).
    int addProfile(const toolbox::utility_structs::ProfileInfo& profile, QString* refusal = nullptr);
    // Unlists the profile and deletes its folder; true when it was listed and the app file was written.
    bool removeProfile(int profileId);
    // Reads "Settings-Basis.json" again after it was replaced on disk.
    void reloadBasisSetting();

    // Writes the JSON text as a 0600 file, replacing it whole; false for a text that is no JSON.
    static bool saveJsonFile(const QString& path, const QString& text);
    // A new profile's "Settings-Runtime.json" text.
    static QString constructDefaultProfileRuntime();

private:
    bool hasProfile(int profileId) const;
    // Why the profile's texts may not replace those of the profile of that id (-1: they are added); empty
    // when they may.
    QString profileProblem(const toolbox::utility_structs::ProfileInfo& profile, int replacedId) const;
    QString constructDefaultProfileLocal(int id, const toolbox::utility_structs::ProfileInfo& profile) const;

    JsonDBPrivate& d_;
};

} // namespace storeops::json_db
