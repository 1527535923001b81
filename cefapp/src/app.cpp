/*
 * Carries the scheme and native-function names and applies the App's choices to the engine:
 * command-line switches for same-origin checks and the graphics device, then the scheme
 * registration and a page extension that declares the one native function.
 */
#include "cefapp/app.h"

#include <QDir>

namespace cefapp {

const char* const App::kSchemeName = "kivra";
const char* const App::kNativeFunction = "__kivra__sendToBrowser__";

App::App(WebSecurity webSecurity, const QString& gpuDevices)
    : webSecurity_(webSecurity)
    , gpuDevices_(gpuDevices)
{
}

void App::OnBeforeCommandLineProcessing(const QString&, pageshell::CommandLine& commandLine)
{
    if (webSecurity_ == WebSecurity::Disabled)
        commandLine.AppendSwitch(QStringLiteral("--disable-web-security"));
    // Device nodes count as system entries, so QDir::System is needed to list them; a missing
    // folder also lists nothing and so disables the GPU.
    const QStringList renderNodes
        = QDir(gpuDevices_)
              .entryList({ QStringLiteral("renderD*") }, QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    if (renderNodes.isEmpty())
        commandLine.AppendSwitch(QStringLiteral("--disable-gpu"));
}

void App::OnRegisterCustomSchemes(pageshell::SchemeRegistrar& registrar)
{
    registrar.AddCustomScheme(QString::fromLatin1(kSchemeName), true, false, false);
}

void App::OnWebKitInitialized()
{
    AddJsExtension(QStringLiteral("sorbane / api"), { QString::fromLatin1(kNativeFunction) });
}

} // namespace cefapp
