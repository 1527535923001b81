#pragma once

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

} // namespace toolbox::utility_structs
