#pragma once

#include "toolbox/log/bounded_text.h"

#include <QString>
#include <QVariant>

namespace toolbox::log {

// The most characters of one entry's content: room for the bounded texts of any entry the programs write.
constexpr int kEntryTextChars = 16 * kQuotedTextChars;

// The text a value stands as in a log entry.
QString valueText(const QVariant& value);

} // namespace toolbox::log
