#pragma once

#include "toolbox/json_document.h"

namespace toolbox::utility_structs {

// The first step of every record's fromJson: false when the text is not a JSON object, in which
// case the caller gives its default record.
inline bool parseRecord(const QString& text, JsonDocument& doc)
{
    QString errorText;
    return doc.fromString(text, errorText);
}

} // namespace toolbox::utility_structs
