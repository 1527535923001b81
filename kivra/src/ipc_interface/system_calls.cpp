#include "ipc_interface/system_calls.h"

#include <agentcall/result_rules.h>

namespace ipc_interface {

namespace rules = agentcall::rules;

QByteArray getBinaryResource(const QString& path)
{
    // The agent sends the file's bytes as Base64 text.
    return QByteArray::fromBase64(
        rules::text(rules::call(QStringLiteral("getBinaryResource"), { path })).toLatin1());
}

QString getClipboardData()
{
    return rules::text(rules::call(QStringLiteral("getClipboardData")));
}

bool setClipboardData(const QString& text)
{
    return rules::exactFlag(rules::call(QStringLiteral("setClipboardData"), { text }));
}

bool launchDefaultBrowser(const QString& url)
{
    return rules::exactFlag(rules::call(QStringLiteral("launchDefaultBrowser"), { url }));
}

bool launchDeviceManager()
{
    return rules::exactFlag(rules::call(QStringLiteral("launchDeviceManager")));
}

bool launchPrinterPanel()
{
    return rules::exactFlag(rules::call(QStringLiteral("launchPrinterPanel")));
}

} // namespace ipc_interface
