/*
 * Wraps the session calls to the agent and maps each reply through the shared result rules; for
 * the calls only this program uses, value_or turns a failure into a fall-back. Flags are read with
 * exactFlag, except startUrlIsReachable, which reads firstFlag. appExiting and setWindowInfo each
 * take a closing window's short time-out, and their one-argument forms pass the default.
 */
#include "ipc_interface/session_calls.h"

#include "app_global/profile_id.h"

#include <agentcall/result_rules.h>
#include <toolbox/json_document.h>

#include <QDateTime>

namespace ipc_interface {

namespace rules = agentcall::rules;

namespace {

using namespace toolbox::utility_structs;

// The cache-busting parameter goes into the query: after a fragment no server would see it, and
// appended after a query with "?" it would corrupt the query's last value.
QString withCacheBuster(const QString& url, qint64 seconds)
{
    // The fragment marks where a query can end: a '?' at or after the '#' belongs to the fragment.
    const int fragment = url.indexOf(QLatin1Char('#'));
    const int queryEnd = fragment < 0 ? url.size() : fragment;
    const int query = url.indexOf(QLatin1Char('?'));
    const bool hasQuery = query >= 0 && query < queryEnd;
    // With 1700 seconds, "a?x=1#top" gives "a?x=1&_dc=1700#top" and "a#p?q" gives
    // "a?_dc=1700#p?q".
    return url.left(queryEnd) + (hasQuery ? QStringLiteral("&_dc=") : QStringLiteral("?_dc="))
        + QString::number(seconds) + url.mid(queryEnd);
}

} // namespace

void heartBeat()
{
    rules::call(QStringLiteral("heartBeat"), { app_global::profileID() }, agentcall::kHeartBeatTimeout);
}

bool appExiting()
{
    return appExiting(agentcall::kDefaultTimeout);
}

bool appExiting(int timeoutMs)
{
    return rules::exactFlag(rules::call(QStringLiteral("appExiting"), { app_global::profileID() }, timeoutMs))
        .value_or(false);
}

WindowInfo getWindowInfo()
{
    return rules::record<WindowInfo>(
        rules::call(QStringLiteral("getWindowInfo"), { app_global::profileID() }))
        .value_or(WindowInfo());
}

bool setWindowInfo(const WindowInfo& windowInfo)
{
    return setWindowInfo(windowInfo, agentcall::kDefaultTimeout);
}

bool setWindowInfo(const WindowInfo& windowInfo, int timeoutMs)
{
    // A missing or non-flag reply counts as false, the same as the agent turning the placement
    // down.
    return rules::exactFlag(rules::call(QStringLiteral("setWindowInfo"),
                                { app_global::profileID(), windowInfo.toJson() }, timeoutMs))
        .value_or(false);
}

std::optional<UserConfig> getUserConfig()
{
    return rules::record<UserConfig>(
        rules::call(QStringLiteral("getUserConfig"), { app_global::profileID() }));
}

std::optional<bool> setUserConfig(const UserConfig& userConfig)
{
    return rules::exactFlag(
        rules::call(QStringLiteral("setUserConfig"), { app_global::profileID(), userConfig.toJson() }));
}

bool isDevelopModeEnabled()
{
    return getUserConfig().value_or(UserConfig()).isDevelopModelEnable;
}

std::optional<QString> getEnvVaule(const QString& name)
{
    return rules::text(rules::call(QStringLiteral("getEnvVaule"), { name }));
}

std::optional<bool> setEnvVaule(const QString& name, const QString& value, QString* refusal)
{
    const rules::Answer answer = rules::call(QStringLiteral("setEnvVaule"), { name, value });
    if (refusal)
        *refusal = rules::refusalReason(answer);
    // The reason is read before the flag, so refusal is written whatever the flag decodes to.
    return rules::exactFlag(answer);
}

QString getDir(const QString& key)
{
    return rules::text(
        rules::call(QStringLiteral("getDir"), { app_global::profileID(), key }, agentcall::kNoTimeout))
        .value_or(QString());
}

QString getUserAgent()
{
    // The agent is sent this program's own product token; the result is its answer, or empty when
    // the call failed.
    return rules::text(rules::call(QStringLiteral("getUserAgent"), { QStringLiteral("Kivra/4.2.3") }))
        .value_or(QString());
}

QString getStartURL()
{
    const std::optional<QString> url = rules::text(rules::call(QStringLiteral("getStartURL")));
    if (!url)
        return QString();
    // The value is in seconds: currentMSecsSinceEpoch is divided by 1000, so 1234567 ms gives
    // _dc=1234.
    return withCacheBuster(*url, QDateTime::currentMSecsSinceEpoch() / 1000);
}

bool startUrlIsReachable()
{
    // Unlike the other flags here, this one reads firstFlag; a failed call counts as unreachable.
    return rules::firstFlag(rules::call(QStringLiteral("startUrlIsReachable"))).value_or(false);
}

bool needSetProxy()
{
    return rules::exactFlag(rules::call(QStringLiteral("needSetProxy"), {}, agentcall::kNoTimeout))
        .value_or(false);
}

bool getBestProxy(QString& ip, int& port, QString& hostName)
{
    const std::optional<QString> answer
        = rules::text(rules::call(QStringLiteral("getBestProxy"), {}, agentcall::kNoTimeout));
    if (!answer)
        return false;
    toolbox::JsonDocument proxy;
    QString error;
    if (!proxy.fromString(*answer, error))
        return false;
    // Only ip decides the result: an empty host name or a port of 0 still returns true when ip is
    // set.
    ip = proxy.value(QString(), 1, "proxy_ip");
    port = proxy.value(0, 1, "proxy_port");
    hostName = proxy.value(QString(), 1, "proxy_host_name");
    return !ip.isEmpty();
}

} // namespace ipc_interface
