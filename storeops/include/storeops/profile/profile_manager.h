#pragma once

#include "storeops/profile.h"

#include <common/ref_ptr.h>
#include <toolbox/utility_structs/profile_info.h>

#include <QList>

namespace storeops {

// The registry of profiles: one Profile object per profile of the settings store that has a user
// name, loaded from the store whenever the registry is found empty. Every member may be called from
// any thread; one mutex guards the registry.
class ProfileManager
{
public:
    static constexpr int INDEX_NONE = -1;
    static constexpr int INDEX_DEFAULT = -2;

    // Stores a new profile with the default user options and window and registers it; null when the
    // store refuses it (the page's error, when the store gives one, goes to refusal when given) or an old
    // web cache under the new id can't be deleted.
    static common::RefPtr<Profile> addProfile(
        const toolbox::utility_structs::ProfileInfo& info, QString* refusal = nullptr);
    // False for an unknown profile, one in use, or when the store refuses; else the profile, its web
    // cache and its folder are gone. Objects handed out earlier stay valid.
    static bool removeProfile(int profileId);
    // Null for an unknown id.
    static common::RefPtr<Profile> profile(int profileId);
    static bool profileExist(int profileId);
    // Ascending id.
    static QList<common::RefPtr<Profile>> profileList();
    // True when no profile is registered.
    static bool isEmpty();

private:
    // Both run with the registry's mutex held.
    static void ensureLoaded();
    static common::RefPtr<Profile> makeProfile(int profileId, const QString& name);
};

} // namespace storeops
