#pragma once

#include <QColor>
#include <QStringList>

class QWebEngineProfile;

namespace pageshell {

// What the initializer decided for the whole process and the pages need when they are made. Written on
// the GUI thread while the engine starts and stops, read there when a page is made.
struct EngineContext
{
    QWebEngineProfile* profile = nullptr;
    QColor backgroundColor = QColor(0xFF, 0xFF, 0xFF);
    QStringList jsFunctionNames; // from PageshellApp::AddJsExtension, in order
};

EngineContext& engineContext();

} // namespace pageshell
