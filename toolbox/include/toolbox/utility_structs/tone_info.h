#pragma once

#include "toolbox/utility_structs/record_fields.h"

#include <QString>

namespace toolbox::utility_structs {

// A notification tone.
// A plain value. fromJson gives the default record for a text that is not a JSON object, and each
// member's fallback for a member that is absent or of another JSON type.
struct ToneInfo
{
    int id = -1;
    QString name;
    QString filepath;

    static ToneInfo fromJson(const QString& text);
    QString toJson() const;
};

// The record's keys, for fromJson, toJson and the settings store.
inline const auto toneInfoFields = std::make_tuple(
    field("id", &ToneInfo::id), field("name", &ToneInfo::name), field("filepath", &ToneInfo::filepath));

} // namespace toolbox::utility_structs
