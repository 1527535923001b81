#include "toolbox/window_info.h"

#include "record_document.h"

namespace toolbox::utility_structs {

WindowInfo WindowInfo::fromJson(const QString& text)
{
    WindowInfo window;
    JsonDocument doc;
    if (!parseRecord(text, doc))
        return window;
    window.maximize = doc.value(window.maximize, 1, "maximize");
    window.x = doc.value(window.x, 1, "x");
    window.y = doc.value(window.y, 1, "y");
    window.width = doc.value(window.width, 1, "width");
    window.height = doc.value(window.height, 1, "height");
    window.zoom_level = doc.value(window.zoom_level, 1, "zoom_level");
    return window;
}

QString WindowInfo::toJson() const
{
    JsonDocument doc;
    doc.setValue(maximize, 1, "maximize");
    doc.setValue(x, 1, "x");
    doc.setValue(y, 1, "y");
    doc.setValue(width, 1, "width");
    doc.setValue(height, 1, "height");
    doc.setValue(zoom_level, 1, "zoom_level");
    return doc.toString();
}

} // namespace toolbox::utility_structs
