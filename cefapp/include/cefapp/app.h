#pragma once

#include <pageshell/pageshell_app.h>

#include <QString>

namespace cefapp {

// The engine application object of the browser programs: registers the "kivra" scheme in every process
// and declares the one native function through which a page calls the program,
// "__kivra__sendToBrowser__" (replies come back through the page's "__kivra__sendToJavascript__").
// The main program also switches the engine's same-origin checks off, because the web application
// calls its servers across origins; the launcher keeps them. On a machine without a graphics device
// (no render node in `gpuDevices`) the engine is told to do without one: it would otherwise try, fail
// and say so on the terminal at every start. GUI thread, as its base.
class App : public pageshell::PageshellApp
{
public:
    enum class WebSecurity { Kept, Disabled };

    explicit App(WebSecurity webSecurity = WebSecurity::Disabled,
        const QString& gpuDevices = QStringLiteral("/dev/dri"));

    void OnBeforeCommandLineProcessing(
        const QString& processType, pageshell::CommandLine& commandLine) override;
    void OnRegisterCustomSchemes(pageshell::SchemeRegistrar& registrar) override;
    void OnWebKitInitialized() override;

    static const char* const kSchemeName; // "kivra"
    static const char* const kNativeFunction; // "__kivra__sendToBrowser__"

private:
    WebSecurity webSecurity_;
    QString gpuDevices_;
};

} // namespace cefapp
