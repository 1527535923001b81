#pragma once

#include <toolbox/utility_structs/profile_info.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The launcher's wrappers of the agent operations it uses, each with its own time-out. Those the pages
// reach give nullopt when the agent did not answer (no agent, a time-out, a reply without the value),
// so that the pages hear a failure; an action's false is the agent's own answer. The others have a
// fall-back. Any thread; each blocks its caller for up to its time-out.
namespace kivra_launcher::ipc_interface {

// The new profile's id or the agent's negative code; -3 when the agent refused the request, -4 when the
// reply does not hold exactly one result. No time-out of its own (the bus's bound). The agent's reason,
// when it refused the request and gave one, goes to refusal (else it is emptied).
std::optional<int> addProfile(
    const toolbox::utility_structs::ProfileInfo& profile, QString* refusal = nullptr);
// Empty texts among the results are skipped.
std::optional<QList<toolbox::utility_structs::ProfileInfo>> getProfileList();
std::optional<bool> removeProfile(int id);
std::optional<bool> launchApp(int id);
// The operations' names as the agent's table spells them.
std::optional<QString> getEnvVaule(const QString& name);
// The agent's reason, when it refused the value and gave one, goes to refusal (else it is emptied).
std::optional<bool> setEnvVaule(const QString& name, const QString& value, QString* refusal = nullptr);
// The agent's resource folder of profile 0; empty when the call fails.
QString getDir();
QString getUserAgent();
void changeLauncherToForeground();
bool needSetProxy();
// False, the outputs untouched, unless the agent names a proxy address.
bool getBestProxy(QString& ip, int& port, QString& host);

// A page resource of the launcher's web application, decoded from the Base64 the agent sends. A clean
// reply without the resource is a miss at once: empty bytes. Only when no usable reply comes (no agent,
// time-out, unreadable reply) is the call tried again, 10 s per try, three tries; after that the user
// is warned once (a box posted to the GUI thread, never more than one open) and the bytes are empty.
QByteArray getBinaryResource(const QString& path);

// getBinaryResource with the tries and the time-out of each given; for tests that must not wait 30 s.
QByteArray getBinaryResource(const QString& path, int tries, int timeoutMs);

} // namespace kivra_launcher::ipc_interface
