#pragma once

#include <QString>

namespace pageshell {

// Hands custom schemes to Qt WebEngine while the process starts (PageshellApp::OnRegisterCustomSchemes,
// before QApplication exists: schemes cannot be registered later).
class SchemeRegistrar
{
public:
    // A standard scheme is parsed with a host ("kivra://host/path"); otherwise as a path. Every custom
    // scheme may be fetched by the page's XHR (CORS enabled); none counts as secure. A local scheme may
    // only be reached from local pages. False when the scheme was registered before.
    bool AddCustomScheme(const QString& name, bool isStandard, bool isLocal, bool isDisplayIsolated);
};

} // namespace pageshell
