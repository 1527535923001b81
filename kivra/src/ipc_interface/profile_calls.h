#pragma once

#include <toolbox/utility_structs/profile_info.h>

#include <QList>
#include <QString>

#include <optional>

// The main program's calls to the agent about profiles. Records travel as their JSON texts. Each call
// blocks its thread for up to its time-out (10 s unless said otherwise) and gives nullopt when the agent
// did not answer (no agent, a time-out, a reply without the value), so that the pages hear a failure;
// an action's false is the agent's own answer. Any thread.
namespace ipc_interface {

// This program's profile.
std::optional<toolbox::utility_structs::ProfileInfo> getProfile();
// Stores the record under its id; the stored record. The agent's reason, when it refused the record and
// gave one, goes to refusal (else it is emptied).
std::optional<toolbox::utility_structs::ProfileInfo> modifyProfile(
    const toolbox::utility_structs::ProfileInfo& profile, QString* refusal = nullptr);
// Every profile, no time-out of its own.
std::optional<QList<toolbox::utility_structs::ProfileInfo>> getProfileList();
// The new profile's id, or the agent's own negative code (-1 without user name or login key, -2 when
// its store refused); -3 when the agent refused the request, -4 when the reply did not hold exactly one
// result. The agent's reason, when it refused the request and gave one, goes to refusal (else it is
// emptied).
std::optional<int> addProfile(
    const toolbox::utility_structs::ProfileInfo& profile, QString* refusal = nullptr);
std::optional<bool> removeProfile(int profileId);
std::optional<bool> cleanCache(int profileId);

} // namespace ipc_interface
