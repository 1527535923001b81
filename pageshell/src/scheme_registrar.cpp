#include "pageshell/scheme_registrar.h"

#include <QWebEngineUrlScheme>

namespace pageshell {

bool SchemeRegistrar::AddCustomScheme(const QString& name, bool isStandard, bool isLocal, bool)
{
    const QByteArray scheme = name.toLatin1();
    if (QWebEngineUrlScheme::schemeByName(scheme).name() == scheme)
        return false;
    QWebEngineUrlScheme entry(scheme);
    entry.setSyntax(isStandard ? QWebEngineUrlScheme::Syntax::Host : QWebEngineUrlScheme::Syntax::Path);
    entry.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    // XHR from the scheme's own pages must reach it; it must not pass for a secure origin.
    QWebEngineUrlScheme::Flags flags = QWebEngineUrlScheme::CorsEnabled;
    if (isLocal)
        flags |= QWebEngineUrlScheme::LocalScheme;
    entry.setFlags(flags);
    QWebEngineUrlScheme::registerScheme(entry);
    return true;
}

} // namespace pageshell
