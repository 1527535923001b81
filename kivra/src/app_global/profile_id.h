#pragma once

namespace app_global {

// The profile this main program runs for: -1 until start-up stores the id of its command line (and in
// the web engine's sub-processes). Every agent request that names a profile sends it. Any thread.
void setProfileID(int profileId);
int profileID();

// Set when the page removed this program's own profile: the engine writes its caches into the profile's
// folder until it shuts down, so the program removes that folder again once the engine is gone. Any thread.
void setCurrentProfileRemoved();
bool isCurrentProfileRemoved();

} // namespace app_global
