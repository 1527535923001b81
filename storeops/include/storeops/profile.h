#pragma once

#include <toolbox/utility_structs/profile_info.h>
#include <toolbox/utility_structs/user_config.h>
#include <toolbox/utility_structs/window_info.h>

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace storeops {

class MonotonicClockIF;
class ProfileManager;

// One merchant login kept on this computer, handed out by ProfileManager. Its settings live in the
// settings store; its in-use state lives in memory only and is kept alive by the reports of its main
// program. Any thread may use it.
class Profile
{
    struct Passkey
    {
        explicit Passkey() = default;
    };

public:
    // Made only by ProfileManager.
    Profile(int id, const QString& name, std::shared_ptr<const MonotonicClockIF> clock, Passkey);
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    int id() const { return id_; }
    QString name() const;

    // True while the last report said so and was at most 5000 ms ago.
    bool isUsing() const;
    void setIsUsing(bool isUsing);

    // The stored record, with the in-use state of isUsing.
    toolbox::utility_structs::ProfileInfo profileInfo() const;
    // Updates the stored profile that the record's own id names; the page's error, when the store refuses
    // its texts, goes to refusal when given.
    bool setProfileInfo(const toolbox::utility_structs::ProfileInfo& info, QString* refusal = nullptr);
    toolbox::utility_structs::UserConfig userConfig() const;
    bool setUserConfig(const toolbox::utility_structs::UserConfig& config);
    toolbox::utility_structs::WindowInfo windowInfo() const;
    bool setWindowInfo(const toolbox::utility_structs::WindowInfo& window);

    // The profile's web cache folder, made when missing.
    QString cefCachePath() const;
    // Deletes that folder with everything in it.
    bool cleanCefCache();

    static toolbox::utility_structs::UserConfig defaultConfig(int profileId);
    // The default window, centred on the primary screen.
    static toolbox::utility_structs::WindowInfo defaultWindowInfo();

    // Takes the name from the store again (the brand word when it has none).
    void reloadName();

private:
    friend class ProfileManager;

    const int id_;
    const std::shared_ptr<const MonotonicClockIF> clock_;
    mutable std::mutex nameMutex_;
    QString name_;
    // The time of the last report in ms, shifted left by one, with the reported flag in bit 0: one
    // word, so that a reader never sees the flag of one report with the time of another.
    std::atomic<std::int64_t> lastReport_ { 0 };
};

} // namespace storeops
