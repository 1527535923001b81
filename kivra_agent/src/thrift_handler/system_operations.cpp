#include "main_thread_msg_processing_center.h"
#include "resources/resource_pack.h"
#include "thrift_handler/handler_log.h"
#include "thrift_handler/operation_groups.h"
#include "thrift_handler/operation_table.h"
#include "thrift_handler/reply_forms.h"
#include "thrift_handler/request_arguments.h"

#include <hostos/os_path_info.h>
#include <hostos/sys/desktop.h>
#include <hostos/win/shell.h>
#include <netfetch/utility.h>
#include <storeops/db/json_db.h>
#include <storeops/db/json_db_browser.h>
#include <storeops/profile/agent_context.h>
#include <storeops/profile/profile_manager.h>
#include <storeops/proxy_config.h>
#include <storeops/service_utility.h>
#include <toolbox/json_document.h>
#include <toolbox/kivra_path_info.h>

#include <QDebug>

#include <functional>
#include <optional>

using toolbox::ipc_define::RequestMsg;
using toolbox::ipc_define::ResponseMsg;

namespace ThriftHandler {
namespace {

// The start address's test runs on the IPC thread, where every request waits behind it, heartbeats
// included; a server that takes longer than this counts as unreachable.
constexpr int kStartUrlTimeoutSeconds = 5;

using kivra_agent::MainThreadMsgProcessingCenter;

QString getBestProxy()
{
    logFunction(__LINE__, QStringLiteral("ThriftHandler::GetBestProxy"));
    toolbox::JsonDocument document(QStringLiteral("{}"));
    QString address;
    QString host;
    int port = 0;
    if (storeops::ProxyConfig::bestProxy(address, port, host)) {
        document.setValue(address, 1, "proxy_ip");
        document.setValue(port, 1, "proxy_port");
        document.setValue(host, 1, "proxy_host_name");
    }
    return document.toString();
}

QString getDir(int profileId, const QString& key)
{
    logFunction(__LINE__, QStringLiteral("ThriftHandler::GetDir"), { key });
    const auto paths = toolbox::kivraPathInfo();
    struct Directory
    {
        const char* key;
        std::function<QString()> path;
    };
    const Directory directories[] = {
        { "cefCachePath", [&] { return paths->cefcacheDir(profileId); } },
        { "resourceDir", [&] { return paths->resourcesDir(); } },
        { "kivrDir", [&] { return paths->kivraDir(); } },
        { "updateDir", [&] { return paths->updatesDir(); } },
        { "desktopDir", [] { return hostos::oSPathInfo()->dirDesktop(); } },
    };
    for (const Directory& directory : directories) {
        if (key == QLatin1String(directory.key))
            return directory.path();
    }
    return QString();
}

ResponseMsg needSetProxy(const RequestMsg& request)
{
    return reply(request, { storeops::ProxyConfig::needSetProxy() });
}

ResponseMsg bestProxy(const RequestMsg& request)
{
    return reply(request, { getBestProxy() });
}

ResponseMsg dir(const RequestMsg& request)
{
    int profileId = 0;
    if (!hasArgumentCount(request, 2) || !intArgument(request, 0, profileId))
        return emptyReply();
    return reply(request, { getDir(profileId, textArgument(request, 1)) });
}

ResponseMsg userAgent(const RequestMsg& request)
{
    return reply(request, { storeops::utility::ua(QString()) });
}

ResponseMsg startUrl(const RequestMsg& request)
{
    return reply(request, { storeops::settingsStore().reader().startUrl() });
}

ResponseMsg cleanCache(const RequestMsg& request)
{
    const int profileId = profileIdArgument(request);
    if (profileId == -1 || !storeops::ProfileManager::profileExist(profileId))
        return reply(request, { false });
    return reply(request, { storeops::utility::cleanCache(profileId) });
}

ResponseMsg startUrlIsReachable(const RequestMsg& request)
{
    const int status = transporter::utility::testUrl(storeops::settingsStore().reader().startUrl(),
        storeops::utility::ua(QString()), kStartUrlTimeoutSeconds);
    return reply(request, { status != 0 });
}

ResponseMsg binaryResource(const RequestMsg& request)
{
    ResponseMsg response = reply(request);
    const QString path = textArgument(request, 0);
    const std::optional<QByteArray> bytes = kivra_agent::ResourcePack::agentPack().read(path);
    if (!bytes)
        return response;
    response.addResult(QString::fromLatin1(bytes->toBase64()));
    // Every page load asks for dozens of files: the debug output, not the log file, tells of each.
    qDebug().noquote() << QStringLiteral("getResourceBinary ") + path + QStringLiteral(" : length: ")
            + QString::number(bytes->size());
    return response;
}

ResponseMsg launchDefaultBrowser(const RequestMsg& request)
{
    const QString address = textArgument(request, 0);
    // Only web addresses: the text comes from a web page.
    const bool web = address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if (!web)
        return reply(request, { false });
    return reply(request, { hostos::sys::launchDefaultBrowser(address) });
}

ResponseMsg launchDeviceManager(const RequestMsg& request)
{
    return reply(request, { hostos::win::launchDeviceManager() });
}

ResponseMsg launchPrinterPanel(const RequestMsg& request)
{
    return reply(request, { hostos::win::launchPrinterPanel() });
}

ResponseMsg setClipboardData(const RequestMsg& request)
{
    // Queued to the GUI thread; the reply does not wait for the clipboard.
    emit MainThreadMsgProcessingCenter::get()->setClipboardDataSignal(textArgument(request, 0));
    return reply(request, { true });
}

// Qt's clipboard belongs to the GUI thread: the request's thread waits there for the text, and so the IPC
// server serves the read apart, where no other call waits behind it. A GUI thread that does not come to it
// within the message centre's bound gets the call answered without a result, which the caller takes for a
// failure: an empty text would be a clipboard that was never read.
ResponseMsg clipboardData(const RequestMsg& request)
{
    const std::optional<QString> text = MainThreadMsgProcessingCenter::get()->callOnGuiThread<QString>(
        [] { return hostos::sys::clipboardData(); });
    if (!text)
        return reply(request);
    return reply(request, { *text });
}

} // namespace

// The operations of system, folders, resources, clipboard and addresses.
void registerSystemOperations(OperationTable& table)
{
    table.add(QStringLiteral("needSetProxy"), needSetProxy);
    table.add(QStringLiteral("getBestProxy"), bestProxy);
    table.add(QStringLiteral("getDir"), dir);
    table.add(QStringLiteral("getUserAgent"), userAgent);
    table.add(QStringLiteral("getStartURL"), startUrl);
    table.add(QStringLiteral("cleanCache"), cleanCache);
    table.add(QStringLiteral("startUrlIsReachable"), startUrlIsReachable);
    table.add(QStringLiteral("getBinaryResource"), binaryResource, LoggedAs::BinaryResults);
    table.add(QStringLiteral("launchDefaultBrowser"), launchDefaultBrowser);
    table.add(QStringLiteral("launchDeviceManager"), launchDeviceManager);
    table.add(QStringLiteral("launchPrinterPanel"), launchPrinterPanel);
    table.add(QStringLiteral("setClipboardData"), setClipboardData, LoggedAs::TextArguments);
    table.add(QStringLiteral("getClipboardData"), clipboardData, LoggedAs::TextResults, Served::Apart);
}

} // namespace ThriftHandler
