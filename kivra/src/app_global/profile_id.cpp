#include "app_global/profile_id.h"

#include <atomic>

namespace app_global {

namespace {

// Written once at start-up, read by every thread that calls the agent.
std::atomic<int> storedProfileId { -1 };
std::atomic<bool> profileRemoved { false };

} // namespace

void setProfileID(int profileId)
{
    storedProfileId = profileId;
}

int profileID()
{
    return storedProfileId;
}

void setCurrentProfileRemoved()
{
    profileRemoved = true;
}

bool isCurrentProfileRemoved()
{
    return profileRemoved;
}

} // namespace app_global
