#include "toolbox/js_cef_window_info.h"

#include "record_document.h"

namespace toolbox::utility_structs {

JsCefWindowInfo JsCefWindowInfo::fromJson(const QString& text)
{
    JsCefWindowInfo info;
    JsonDocument doc;
    if (!parseRecord(text, doc))
        return info;
    info.title = doc.value(info.title, 1, "title");
    info.fixSize.width = doc.value(info.fixSize.width, 2, "fixSize", "width");
    info.fixSize.height = doc.value(info.fixSize.height, 2, "fixSize", "height");
    info.allowResize = doc.value(info.allowResize, 1, "allowResize");
    info.minSize.width = doc.value(info.minSize.width, 2, "minSize", "width");
    info.minSize.height = doc.value(info.minSize.height, 2, "minSize", "height");
    info.isModal = doc.value(info.isModal, 1, "isModal");
    return info;
}

QString JsCefWindowInfo::toJson() const
{
    JsonDocument doc;
    doc.setValue(title, 1, "title");
    doc.setValue(fixSize.width, 2, "fixSize", "width");
    doc.setValue(fixSize.height, 2, "fixSize", "height");
    doc.setValue(allowResize, 1, "allowResize");
    doc.setValue(minSize.width, 2, "minSize", "width");
    doc.setValue(minSize.height, 2, "minSize", "height");
    doc.setValue(isModal, 1, "isModal");
    return doc.toString();
}

} // namespace toolbox::utility_structs
