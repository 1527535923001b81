#pragma once

#include <QString>

namespace ui {

// The text of a compiled-in resource (a style sheet), or empty when it cannot be opened.
QString resourceText(const QString& path);

} // namespace ui
