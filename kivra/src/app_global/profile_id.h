#pragma once

namespace app_global {

// The profile this main program runs for: -1 until start-up stores the id of its command line (and in
// the web engine's sub-processes). Every agent request that names a profile sends it. Any thread.
void setProfileID(int profileId);
int profileID();

} // namespace app_global
