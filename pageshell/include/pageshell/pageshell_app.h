#pragma once

#include "pageshell/command_line.h"
#include "pageshell/scheme_registrar.h"

#include <QString>
#include <QStringList>

namespace pageshell {

// The engine application object of a browser program, made by PageshellInitializer::CreateApp. Every
// hook has an empty default; programs override what they need. There is no render-process side:
// functions declared by AddJsExtension are injected into every page by the call bridge. GUI thread.
class PageshellApp
{
public:
    PageshellApp() = default;
    virtual ~PageshellApp() = default;
    PageshellApp(const PageshellApp&) = delete;
    PageshellApp& operator=(const PageshellApp&) = delete;

    // Once, from ExecuteSecondaryProcess; the browser process's own type is empty.
    virtual void OnBeforeCommandLineProcessing(const QString& processType, CommandLine& commandLine);
    // Once, from ExecuteSecondaryProcess, before QApplication exists.
    virtual void OnRegisterCustomSchemes(SchemeRegistrar& registrar);
    // Once, from PageshellInitializer::Initialize, before any page exists: the place for AddJsExtension.
    virtual void OnWebKitInitialized();

    // Declares every name as a global function of every page (and of its sub-frames) that sends its
    // arguments to the client's JavaScript call handler. Names are used as given; they enter the page
    // as JSON strings, so any text is safe. Pages made before the call do not see the names.
    void AddJsExtension(const QString& extensionName, const QStringList& functionNames);
};

} // namespace pageshell
