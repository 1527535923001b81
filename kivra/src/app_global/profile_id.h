#pragma once

namespace app_global {

// The profile this main program runs for: -1 until start-up stores the id of its command line (and in
// the web engine's sub-processes). Every agent request that names a profile sends it. Any thread.
void setProfileID(int profileId);
int profileID();

// Set when the page asks to remove this program's own profile. The agent removes the profile's folder
// as soon as this program said it exits, but the engine writes its caches there until it shut down: what
// it left is removed then, when the profile's settings are gone. Any thread.
void setCurrentProfileRemoved();
bool isCurrentProfileRemoved();

} // namespace app_global
