/*
 * Thin wrappers that name an agent operation, pass its arguments and read the reply through
 * agentcall::rules. Text replies stay optional and actions go through exactFlag; the resource call
 * is the only one that turns a failed reply into a plain value.
 */
#include "ipc_interface/system_calls.h"

#include <agentcall/result_rules.h>

namespace ipc_interface {

namespace rules = agentcall::rules;

QByteArray getBinaryResource(const QString& path)
{
    // The agent sends the file's bytes as Base64 text.
    return QByteArray::fromBase64(rules::text(rules::call(QStringLiteral("getBinaryResource"), { path }))
                                      .value_or(QString())
                                      .toLatin1());
}

std::optional<QString> getClipboardData()
{
    return rules::text(rules::call(QStringLiteral("getClipboardData")));
}

std::optional<bool> setClipboardData(const QString& text)
{
    return rules::exactFlag(rules::call(QStringLiteral("setClipboardData"), { text }));
}

std::optional<bool> launchDefaultBrowser(const QString& url)
{
    return rules::exactFlag(rules::call(QStringLiteral("launchDefaultBrowser"), { url }));
}

std::optional<bool> launchDeviceManager()
{
    return rules::exactFlag(rules::call(QStringLiteral("launchDeviceManager")));
}

std::optional<bool> launchPrinterPanel()
{
    return rules::exactFlag(rules::call(QStringLiteral("launchPrinterPanel")));
}

} // namespace ipc_interface
