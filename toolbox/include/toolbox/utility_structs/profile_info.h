#pragma once

#include "toolbox/utility_structs/record_fields.h"

#include <QString>
#include <QStringList>

namespace toolbox::utility_structs {

// One merchant login kept on this computer. "ksid" is its login key: a log text
// that holds this record goes through blankKsid first.
// A plain value. fromJson gives the default record for a text that is not a JSON object, and each
// member's fallback for a member that is absent or of another JSON type.
struct ProfileInfo
{
    bool isUsing = false;
    int id = -1;
    QString username;
    QStringList restaurantNames;
    QString imageUrl;
    QString ksid;
    QString mobile;

    static ProfileInfo fromJson(const QString& text);
    QString toJson() const;
};

// The record's keys, for fromJson, toJson and the settings store.
inline const auto profileInfoFields = std::make_tuple(field("isUsing", &ProfileInfo::isUsing),
    field("id", &ProfileInfo::id), field("username", &ProfileInfo::username),
    field("restaurantNames", &ProfileInfo::restaurantNames), field("imageUrl", &ProfileInfo::imageUrl),
    field("ksid", &ProfileInfo::ksid), field("mobile", &ProfileInfo::mobile));

} // namespace toolbox::utility_structs
