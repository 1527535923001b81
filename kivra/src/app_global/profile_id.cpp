#include "app_global/profile_id.h"

#include <atomic>

namespace app_global {

namespace {

// Written once at start-up, read by every thread that calls the agent.
std::atomic<int> storedProfileId { -1 };

} // namespace

void setProfileID(int profileId)
{
    storedProfileId = profileId;
}

int profileID()
{
    return storedProfileId;
}

} // namespace app_global
