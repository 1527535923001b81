/*
 * Keeps the profile id and the removed flag in atomics, and counts live CurrentProfileRemoval
 * objects under a mutex so that waitForCurrentProfileRemoval can block until the count is back at
 * zero.
 */
#include "app_global/profile_id.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace app_global {

namespace {

// Written once at start-up, read by every thread that calls the agent.
std::atomic<int> storedProfileId { -1 };
std::atomic<bool> profileRemoved { false };

std::mutex removalMutex;
std::condition_variable removalEnded;
int removalsWaiting = 0; // guarded by removalMutex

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

CurrentProfileRemoval::CurrentProfileRemoval()
{
    setCurrentProfileRemoved();
    std::lock_guard<std::mutex> lock(removalMutex);
    ++removalsWaiting;
}

CurrentProfileRemoval::~CurrentProfileRemoval()
{
    {
        std::lock_guard<std::mutex> lock(removalMutex);
        --removalsWaiting;
    }
    // Notified after the lock is released; the predicate rechecks the count, so a waiter woken
    // while another removal still lives keeps waiting.
    removalEnded.notify_all();
}

bool waitForCurrentProfileRemoval(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(removalMutex);
    // Returns true at once when no removal waits.
    return removalEnded.wait_for(lock, limit, [] { return removalsWaiting == 0; });
}

} // namespace app_global
