#include "cefclient/cef_initializer.h"

#include "app_global/app_global.h"
#include "cefclient/client.h"
#include "cefclient/download_handler.h"
#include "cefclient/frame_guard.h"
#include "cefclient/stored_workers.h"
#include "ipc_interface/session_calls.h"
#include "ipc_interface/system_calls.h"
#include "js_api/reply_script.h"

#include <toolbox/log/normal_log.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QWebEngineProfile>

namespace cefclient {

namespace {

constexpr quint32 kBackgroundColor = 0xFF3D4253;

// The compact form of the one JSON value the text holds; a null string when it holds anything else.
// Qt 5 parses only objects and arrays at the top, so the text is parsed inside an array.
QString compactJsonValue(const QString& text)
{
    QJsonParseError error {};
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return QString();
    const QByteArray wrapped = document.toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

} // namespace

CefInitializer::CefInitializer()
    : cefapp::Initializer(cefapp::App::WebSecurity::Disabled, &ipc_interface::getBinaryResource)
{
}

QString CefInitializer::GetResourcesDirPath()
{
    return ipc_interface::getDir(QStringLiteral("resourceDir"));
}

bool CefInitializer::IsDebugMode()
{
    return ipc_interface::isDevelopModeEnabled();
}

QString CefInitializer::GetUserAgent()
{
    return ipc_interface::getUserAgent();
}

QString CefInitializer::GetCachePath()
{
    const QString folder = ipc_interface::getDir(QStringLiteral("cefCachePath"));
    // The engine opens the folder next. Where a worker of an earlier run could not be removed from it,
    // the engine runs on a profile kept in memory for this run: that worker must not start.
    profileInMemory_ = !dropStoredServiceWorkers(folder);
    if (!profileInMemory_)
        return folder;
    toolbox::log::NormalLog(QStringLiteral("error"), QStringLiteral(__FILE__), __LINE__)
        << QStringLiteral("the web profile is kept in memory for this run: the merchant logs in again, "
                          "and the login is not kept");
    return QString();
}

QString CefInitializer::GetLocale()
{
    return QStringLiteral("zh-CN");
}

void CefInitializer::OnInitialized()
{
    cefapp::Initializer::OnInitialized();
    qRegisterMetaType<DownloadRecord>("cefclient::DownloadRecord");
    if (QWebEngineProfile* profile = GetProfile()) {
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, &handleDownload);
        profile->setUrlRequestInterceptor(new FrameGuard(profile));
    }
}

quint32 CefInitializer::GetBackgroundColor()
{
    return kBackgroundColor;
}

bool CefInitializer::IgnoreCertificateErrors()
{
    return false;
}

std::shared_ptr<pageshell::PageshellClient> CefInitializer::CreateClient()
{
    return std::make_shared<Client>();
}

bool CefInitializer::sendToAllBrowsers(const QString& text)
{
    const std::shared_ptr<pageshell::PageshellClient> client = GetClient();
    if (!client)
        return false;
    const QString json = compactJsonValue(text);
    if (json.isNull()) {
        toolbox::log::NormalLog(QStringLiteral("error"), QStringLiteral(__FILE__), __LINE__)
            << QStringLiteral("dropped a page message that is not one JSON value, %1 chars").arg(text.size());
        return false;
    }
    const QString script = js_api::replyScript(json);
    bool sent = false;
    for (const pageshell::BrowserRef& browser : client->GetAllBrowser()) {
        const pageshell::FrameRef frame = browser->GetMainFrame();
        if (!frame)
            continue;
        frame->ExecuteJavaScript(script, QString(), 0);
        sent = true;
    }
    return sent;
}

} // namespace cefclient

namespace app_global {

cefclient::CefInitializer* cefInitializer()
{
    static cefclient::CefInitializer initializer;
    return &initializer;
}

} // namespace app_global
