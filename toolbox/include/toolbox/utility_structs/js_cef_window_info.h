#pragma once

#include "toolbox/utility_structs/size.h"

#include <QString>

namespace toolbox::utility_structs {

// The options of a web dialog that a page opens.
// A plain value. fromJson gives the default record for a text that is not a JSON object, and each
// member's fallback for a member that is absent or of another JSON type.
struct JsCefWindowInfo
{
    QString title;
    Size fixSize;
    bool allowResize = true;
    Size minSize;
    bool isModal = true;

    static JsCefWindowInfo fromJson(const QString& text);
    QString toJson() const;
};

// The record's keys, for fromJson and toJson.
inline const auto jsCefWindowInfoFields = std::make_tuple(field("title", &JsCefWindowInfo::title),
    nested("fixSize", &JsCefWindowInfo::fixSize, sizeFields),
    field("allowResize", &JsCefWindowInfo::allowResize),
    nested("minSize", &JsCefWindowInfo::minSize, sizeFields), field("isModal", &JsCefWindowInfo::isModal));

} // namespace toolbox::utility_structs
