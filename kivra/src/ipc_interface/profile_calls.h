#pragma once

#include <toolbox/utility_structs/profile_info.h>

#include <QList>

// The main program's calls to the agent about profiles. Records travel as their JSON texts. Each call
// blocks its thread for up to its time-out (10 s unless said otherwise) and turns every failure into its
// fall-back. Any thread.
namespace ipc_interface {

// This program's profile; the default record when the call failed.
toolbox::utility_structs::ProfileInfo getProfile();
// Stores the record under its id; the stored record, or the default one.
toolbox::utility_structs::ProfileInfo modifyProfile(const toolbox::utility_structs::ProfileInfo& profile);
// Every profile, no time-out of its own; empty when the call failed.
QList<toolbox::utility_structs::ProfileInfo> getProfileList();
// The new profile's id, or the agent's own negative code (-1 without user name or login key, -2 when
// its store refused); -3 when the call failed, -4 when the reply did not hold exactly one result.
int addProfile(const toolbox::utility_structs::ProfileInfo& profile);
bool removeProfile(int profileId);
bool cleanCache(int profileId);

} // namespace ipc_interface
