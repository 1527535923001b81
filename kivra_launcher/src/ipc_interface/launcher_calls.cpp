#include "ipc_interface/launcher_calls.h"

#include "ipc_interface/agent_client.h"
#include "ipc_interface/resource_warning.h"

#include <agentcall/result_rules.h>
#include <toolbox/json_document.h>

#include <QThread>

#include <initializer_list>

namespace kivra_launcher::ipc_interface {

namespace rules = agentcall::rules;
using toolbox::ipc_define::ResponseMsg;
using toolbox::utility_structs::ProfileInfo;

namespace {

toolbox::ipc_define::RequestMsg request(const QString& method, std::initializer_list<QVariant> arguments)
{
    toolbox::ipc_define::RequestMsg message(method);
    for (const QVariant& argument : arguments)
        message.addArgument(argument);
    return message;
}

ResponseMsg call(
    const QString& method, std::initializer_list<QVariant> arguments = {}, int timeoutMs = kDefaultTimeout)
{
    return callAgent(request(method, arguments), timeoutMs);
}

// A reply of a dead agent comes after the full time-out; the pause only spaces out the agent starts.
constexpr int kResourceRetryPauseMs = 100;
constexpr int kResourceTries = 3;

} // namespace

int addProfile(const ProfileInfo& profile)
{
    return rules::count(call(QStringLiteral("addProfile"), { profile.toJson() }, kNoTimeout));
}

QList<ProfileInfo> getProfileList()
{
    return rules::records<ProfileInfo>(call(QStringLiteral("getProfileList")), rules::EmptyTexts::Skip);
}

bool removeProfile(int id)
{
    return rules::exactFlag(call(QStringLiteral("removeProfile"), { id }));
}

bool launchApp(int id)
{
    return rules::firstFlag(call(QStringLiteral("launchApp"), { id }));
}

QString getEnvVaule(const QString& name)
{
    return rules::text(call(QStringLiteral("getEnvVaule"), { name }));
}

bool setEnvVaule(const QString& name, const QString& value)
{
    return rules::exactFlag(call(QStringLiteral("setEnvVaule"), { name, value }));
}

QString getDir()
{
    return rules::text(call(QStringLiteral("getDir"), { 0, QStringLiteral("resourceDir") }, kNoTimeout));
}

QString getUserAgent()
{
    return rules::text(call(QStringLiteral("getUserAgent"), { QStringLiteral("Kivra/4.2.3") }, kNoTimeout));
}

void changeLauncherToForeground()
{
    call(QStringLiteral("changeLauncherToForeground"));
}

bool needSetProxy()
{
    return rules::exactFlag(call(QStringLiteral("needSetProxy")));
}

bool getBestProxy(QString& ip, int& port, QString& host)
{
    const ResponseMsg response = call(QStringLiteral("getBestProxy"));
    if (!rules::hasValue(response))
        return false;
    toolbox::JsonDocument proxy;
    QString errorText;
    if (!proxy.fromString(response.resultAt(0).toString(), errorText))
        return false;
    ip = proxy.value(QString(), 1, "proxy_ip");
    port = proxy.value(0, 1, "proxy_port");
    host = proxy.value(QString(), 1, "proxy_host_name");
    return !ip.isEmpty();
}

QByteArray getBinaryResource(const QString& path)
{
    return getBinaryResource(path, kResourceTries, kDefaultTimeout);
}

QByteArray getBinaryResource(const QString& path, int tries, int timeoutMs)
{
    const toolbox::ipc_define::RequestMsg message = request(QStringLiteral("getBinaryResource"), { path });
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0)
            QThread::msleep(kResourceRetryPauseMs);
        bool answered = false;
        const ResponseMsg response = callAgent(message, timeoutMs, &answered);
        if (answered)
            return QByteArray::fromBase64(rules::text(response).toLatin1());
    }
    warnResourceLoadFailed();
    return QByteArray();
}

} // namespace kivra_launcher::ipc_interface
