#pragma once

#include <QString>
#include <QVariant>

namespace toolbox::log {

// The text a value stands as in a log entry.
QString valueText(const QVariant& value);

} // namespace toolbox::log
