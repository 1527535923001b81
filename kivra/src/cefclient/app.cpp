/*
 * Sets up the web engine app: adds the switch that disables web security when asked, registers the
 * kivra scheme and installs a script extension that gives pages the native function name.
 */
#include "cefclient/app.h"

namespace cefclient {

const char* const App::kSchemeName = "kivra";
const char* const App::kNativeFunction = "__kivra__sendToBrowser__";

App::App(WebSecurity webSecurity)
    : webSecurity_(webSecurity)
{
}

void App::OnBeforeCommandLineProcessing(const QString&, pageshell::CommandLine& commandLine)
{
    if (webSecurity_ == WebSecurity::Disabled)
        commandLine.AppendSwitch(QStringLiteral("--disable-web-security"));
}

void App::OnRegisterCustomSchemes(pageshell::SchemeRegistrar& registrar)
{
    registrar.AddCustomScheme(QString::fromLatin1(kSchemeName), true, false, false);
}

void App::OnWebKitInitialized()
{
    AddJsExtension(QStringLiteral("sorbane / api"), { QString::fromLatin1(kNativeFunction) });
}

} // namespace cefclient
