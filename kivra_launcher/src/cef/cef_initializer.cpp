/*
 * Supplies the launcher's web engine settings to the cefapp framework: the resource folder and
 * user agent come from agent calls, and debug mode and the certificate switch come from marker
 * tags. The kivra scheme is served through the agent's binary resources, and pages get a Client.
 * One function-local instance serves as the process's initializer, and the launcher's
 * sendToAllBrowsers pushes text through that instance's client.
 */
#include "cef/cef_initializer.h"

#include "cef/client.h"
#include "cef/js_api/js_call_handler.h"
#include "cef/marker_files.h"
#include "cef/navigation_guard.h"
#include "ipc_interface/launcher_calls.h"

#include <QWebEngineProfile>

namespace kivra_launcher {

namespace cef_namespace {

// The launcher keeps the engine's same-origin checks: it calls no server across origins.
CefInitializer::CefInitializer()
    : cefapp::Initializer(cefapp::App::WebSecurity::Kept,
        [](const QString& path) { return ipc_interface::getBinaryResource(path); })
{
}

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
    // An empty path asks the framework for no cache folder.
    return QString();
}

QString CefInitializer::GetLocale()
{
    return QStringLiteral("zh-CN");
}

void CefInitializer::OnInitialized()
{
    cefapp::Initializer::OnInitialized();
    // The navigation guard is installed after the base class has set the profile up; without a
    // profile no guard is installed.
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

} // namespace cef_namespace

cef_namespace::CefInitializer* cefInitializer()
{
    // Built on the first call; C++ makes that first initialization happen once, even with
    // concurrent callers.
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
