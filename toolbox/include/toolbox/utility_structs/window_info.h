#pragma once

#include "toolbox/utility_structs/record_fields.h"

#include <QString>

namespace toolbox::utility_structs {

// Where a profile's main window stands, in screen pixels, and its web view's zoom.
// A plain value. fromJson gives the default record for a text that is not a JSON object, and each
// member's fallback for a member that is absent or of another JSON type.
struct WindowInfo
{
    bool maximize = false;
    int x = 0;
    int y = 0;
    int width = 1008;
    int height = 665;
    int zoom_level = 100;

    static WindowInfo fromJson(const QString& text);
    QString toJson() const;
};

// The record's keys, for fromJson, toJson and the settings store.
inline const auto windowInfoFields = std::make_tuple(field("maximize", &WindowInfo::maximize),
    field("x", &WindowInfo::x), field("y", &WindowInfo::y), field("width", &WindowInfo::width),
    field("height", &WindowInfo::height), field("zoom_level", &WindowInfo::zoom_level));

} // namespace toolbox::utility_structs
