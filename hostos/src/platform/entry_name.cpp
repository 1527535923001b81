#include "platform/entry_name.h"

namespace hostos::platform {
namespace {

// The registry's own limit: names are read into buffers of 256 characters with the terminating null.
constexpr int kMaxNameLength = 255;

} // namespace

bool isSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.size() > kMaxNameLength)
        return false;
    if (name.startsWith(QLatin1Char('.')) || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace hostos::platform
