#include "cef/cef_initializer.h"

#include "cef/client.h"
#include "cef/js_api/js_call_handler.h"
#include "cef/marker_files.h"
#include "cef/navigation_guard.h"
#include "ipc_interface/launcher_calls.h"

#include <cefclient/app.h>
#include <cefclient/scheme_handler.h>

#include <QWebEngineProfile>

namespace kivra_launcher {

namespace cef_namespace {

QString CefInitializer::GetResourcesDirPath()
{
    return ipc_interface::getDir();
}

bool CefInitializer::IsDebugMode()
{
    return hasDebugTag();
}

QString CefInitializer::GetUserAgent()
{
    return ipc_interface::getUserAgent();
}

QString CefInitializer::GetCachePath()
{
    return QString();
}

QString CefInitializer::GetLocale()
{
    return QStringLiteral("zh-CN");
}

void CefInitializer::OnInitialized()
{
    AddScheme(QStringLiteral("kivra"), QString());
    if (QWebEngineProfile* profile = GetProfile())
        profile->setUrlRequestInterceptor(new NavigationGuard(profile));
}

quint32 CefInitializer::GetBackgroundColor()
{
    return 0xFFF6F6F6;
}

bool CefInitializer::IgnoreCertificateErrors()
{
    return hasIgnoreCertificateErrorTag();
}

std::shared_ptr<pageshell::PageshellClient> CefInitializer::CreateClient()
{
    return std::make_shared<Client>();
}

std::shared_ptr<pageshell::PageshellApp> CefInitializer::CreateApp()
{
    // The launcher keeps the engine's same-origin checks: it calls no server across origins.
    return std::make_shared<cefclient::App>(cefclient::App::WebSecurity::Kept);
}

std::shared_ptr<pageshell::SchemeHandlerFactory> CefInitializer::CreateSchemeHandlerFactory()
{
    return std::make_shared<cefclient::scheme::SchemeHandlerFactory>(
        [](const QString& path) { return ipc_interface::getBinaryResource(path); });
}

} // namespace cef_namespace

cef_namespace::CefInitializer* cefInitializer()
{
    static cef_namespace::CefInitializer initializer;
    return &initializer;
}

namespace js_api {

void sendToAllBrowsers(const std::string& text)
{
    sendToAllBrowsers(cefInitializer()->GetClient(), text);
}

} // namespace js_api

} // namespace kivra_launcher
