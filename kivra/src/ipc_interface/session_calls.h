#pragma once

#include <toolbox/utility_structs/user_config.h>
#include <toolbox/utility_structs/window_info.h>

#include <QString>

#include <optional>

// The main program's calls to the agent about its own session: liveness, window placement, user
// options, environment values, directories, the start address and the proxy. Each call blocks its
// thread for up to its time-out (10 s unless said otherwise). Those the pages reach give nullopt when
// the agent did not answer (no agent, a time-out, a reply without the value), so that the pages hear a
// failure; the others, which only this program uses, turn every failure into their fall-back. Any
// thread.
namespace ipc_interface {

// Marks this profile in use for the next 5 s; time-out 200 ms, reply not read.
void heartBeat();
bool appExiting();
// Given up after `timeoutMs`, as a closing window calls it.
bool appExiting(int timeoutMs);

// Fall-back: the default record (1008 x 665 at 0, 0, zoom 100, not maximised).
toolbox::utility_structs::WindowInfo getWindowInfo();
bool setWindowInfo(const toolbox::utility_structs::WindowInfo& windowInfo);
bool setWindowInfo(const toolbox::utility_structs::WindowInfo& windowInfo, int timeoutMs);
std::optional<toolbox::utility_structs::UserConfig> getUserConfig();
std::optional<bool> setUserConfig(const toolbox::utility_structs::UserConfig& userConfig);
// The developer switch of getUserConfig(), asked anew on every call; off when the call failed.
bool isDevelopModeEnabled();

std::optional<QString> getEnvVaule(const QString& name);
// The agent's reason, when it refused the value and gave one, goes to refusal (else it is emptied).
std::optional<bool> setEnvVaule(const QString& name, const QString& value, QString* refusal = nullptr);

// A directory of this profile by its key ("cefCachePath", "resourceDir", ...); no time-out of its own.
QString getDir(const QString& key);
QString getUserAgent();
// The web application's start address with "_dc=" and the current seconds since 1970 added to its query
// (before any fragment), so that no cache serves an old start page; empty when the call failed.
QString getStartURL();
bool startUrlIsReachable();

// No time-out of its own.
bool needSetProxy();
// The proxy server that the agent picked, no time-out of its own: true with the outputs set when it
// named an address; false when it named none (outputs set from its answer) or when the call failed or
// the answer is not a JSON object (outputs untouched).
bool getBestProxy(QString& ip, int& port, QString& hostName);

} // namespace ipc_interface
