/*
 * Wraps each agent operation the launcher uses. request builds a RequestMsg from a method name and
 * QVariant arguments. call sends it through callAgent and keeps both the response and the kind of
 * reply in a rules::Answer, which an agentcall rule then turns into the typed result.
 * getBinaryResource skips call so that it can build the request once and send it again, and
 * getBestProxy parses the agent's text as JSON.
 */
#include "ipc_interface/launcher_calls.h"

#include "ipc_interface/agent_client.h"
#include "ipc_interface/resource_warning.h"

#include <agentcall/result_rules.h>
#include <toolbox/json_document.h>

#include <QThread>

#include <initializer_list>

namespace kivra_launcher::ipc_interface {

namespace rules = agentcall::rules;
using toolbox::utility_structs::ProfileInfo;

namespace {

toolbox::ipc_define::RequestMsg request(const QString& method, std::initializer_list<QVariant> arguments)
{
    toolbox::ipc_define::RequestMsg message(method);
    for (const QVariant& argument : arguments)
        message.addArgument(argument);
    return message;
}

rules::Answer call(
    const QString& method, std::initializer_list<QVariant> arguments = {}, int timeoutMs = kDefaultTimeout)
{
    rules::Answer answer;
    // callAgent fills answer.how through the pointer, so the rules see the kind of reply next to
    // the response.
    answer.response = ipc_interface::callAgent(request(method, arguments), timeoutMs, &answer.how);
    return answer;
}

// A reply of a dead agent comes after the full time-out; the pause only spaces out the agent starts.
constexpr int kResourceRetryPauseMs = 100;
constexpr int kResourceTries = 3;

} // namespace

std::optional<int> addProfile(const ProfileInfo& profile, QString* refusal)
{
    const rules::Answer answer = call(QStringLiteral("addProfile"), { profile.toJson() }, kNoTimeout);
    // refusal is written on every call, so a reason from an earlier call never survives.
    if (refusal)
        *refusal = rules::refusalReason(answer);
    return rules::count(answer);
}

std::optional<QList<ProfileInfo>> getProfileList()
{
    return rules::records<ProfileInfo>(call(QStringLiteral("getProfileList")), rules::EmptyTexts::Skip);
}

std::optional<bool> removeProfile(int id)
{
    return rules::exactFlag(call(QStringLiteral("removeProfile"), { id }));
}

std::optional<bool> launchApp(int id)
{
    return rules::firstFlag(call(QStringLiteral("launchApp"), { id }));
}

std::optional<QString> getEnvVaule(const QString& name)
{
    return rules::text(call(QStringLiteral("getEnvVaule"), { name }));
}

std::optional<bool> setEnvVaule(const QString& name, const QString& value, QString* refusal)
{
    const rules::Answer answer = call(QStringLiteral("setEnvVaule"), { name, value });
    if (refusal)
        *refusal = rules::refusalReason(answer);
    return rules::exactFlag(answer);
}

QString getDir()
{
    // value_or turns a failed call into an empty path.
    return rules::text(call(QStringLiteral("getDir"), { 0, QStringLiteral("resourceDir") }, kNoTimeout))
        .value_or(QString());
}

QString getUserAgent()
{
    return rules::text(call(QStringLiteral("getUserAgent"), { QStringLiteral("Kivra/4.2.3") }, kNoTimeout))
        .value_or(QString());
}

void changeLauncherToForeground()
{
    call(QStringLiteral("changeLauncherToForeground"));
}

bool needSetProxy()
{
    // A missing or unusable answer counts as no proxy needed.
    return rules::exactFlag(call(QStringLiteral("needSetProxy"))).value_or(false);
}

bool getBestProxy(QString& ip, int& port, QString& host)
{
    const std::optional<QString> answer = rules::text(call(QStringLiteral("getBestProxy")));
    if (!answer)
        return false;
    toolbox::JsonDocument proxy;
    QString errorText;
    // A reply that is not JSON returns false before any output is written.
    if (!proxy.fromString(*answer, errorText))
        return false;
    // The outputs are written before ip is checked: with proxy_ip empty and proxy_port 8080, port
    // becomes 8080 yet the result is false.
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
    // With the defaults there are three tries: the first at once, the second and third each after
    // a 100 ms pause, each bounded by 10 s. A dead agent therefore costs about 30.2 s before the
    // warning.
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0)
            QThread::msleep(kResourceRetryPauseMs);
        rules::Answer answer;
        answer.response = ipc_interface::callAgent(message, timeoutMs, &answer.how);
        // Any Response ends the loop, even one without the resource, because its missing text
        // decodes to empty bytes; every other kind of reply is tried again.
        if (answer.how == agentcall::Reply::Response)
            return QByteArray::fromBase64(rules::text(answer).value_or(QString()).toLatin1());
    }
    // Reached only after every try failed; with tries set to 0 the warning comes at once.
    warnResourceLoadFailed();
    return QByteArray();
}

} // namespace kivra_launcher::ipc_interface
