#include "cef/cef_initializer.h"

#include "cef/client.h"
#include "cef/js_api/js_call_handler.h"
#include "cef/marker_files.h"
#include "ipc_interface/launcher_calls.h"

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

int CefInitializer::GetRemoteDebuggingPort()
{
    return 9090;
}

QString CefInitializer::GetLocale()
{
    return QStringLiteral("zh-CN");
}

void CefInitializer::OnInitialized()
{
    AddScheme(QStringLiteral("kivra"), QString());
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
    return PageshellInitializer::CreateApp();
}

std::shared_ptr<pageshell::SchemeHandlerFactory> CefInitializer::CreateSchemeHandlerFactory()
{
    return PageshellInitializer::CreateSchemeHandlerFactory();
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
