/*
 * AddJsExtension gathers the bridge's function names into the engine context, skipping duplicates.
 * Pages made later declare them, since makePage reads the list when it installs the bridge. The
 * other hooks do nothing.
 */
#include "pageshell/pageshell_app.h"

#include "engine_context.h"

namespace pageshell {

void PageshellApp::OnBeforeCommandLineProcessing(const QString&, CommandLine&) { }

void PageshellApp::OnRegisterCustomSchemes(SchemeRegistrar&) { }

void PageshellApp::OnWebKitInitialized() { }

void PageshellApp::AddJsExtension(const QString&, const QStringList& functionNames)
{
    for (const QString& name : functionNames) {
        if (!engineContext().jsFunctionNames.contains(name))
            engineContext().jsFunctionNames << name;
    }
}

} // namespace pageshell
