#pragma once

#include <chrono>

namespace app_global {

// The profile this main program runs for: -1 until start-up stores the id of its command line (and in
// the web engine's sub-processes). Every agent request that names a profile sends it. Any thread.
void setProfileID(int profileId);
int profileID();

// Set when the page asks to remove this program's own profile. The agent removes the profile's folder
// once this program stopped using it, but the engine writes its caches there until it shut down: what
// it left is removed then, when the profile's settings are gone. Any thread.
void setCurrentProfileRemoved();
bool isCurrentProfileRemoved();

// Held while the page's removal of this program's own profile waits for the agent's answer; it marks the
// profile removed (above). The agent asks this program to close meanwhile and answers the program's other
// calls only after the removal, which it makes once the program stopped using the profile. Any thread.
class CurrentProfileRemoval
{
public:
    CurrentProfileRemoval();
    ~CurrentProfileRemoval();
    CurrentProfileRemoval(const CurrentProfileRemoval&) = delete;
    CurrentProfileRemoval& operator=(const CurrentProfileRemoval&) = delete;
};

// Waits until no removal of this program's own profile waits for the agent, at most `limit`; false when one
// still waits. Any thread but the one of the removal.
bool waitForCurrentProfileRemoval(std::chrono::milliseconds limit);

} // namespace app_global
