/*
 * Reads a resource file as UTF-8 text, giving an empty string when the file cannot be opened.
 */
#include "ui/resource_text.h"

#include <QFile>

namespace ui {

QString resourceText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace ui
