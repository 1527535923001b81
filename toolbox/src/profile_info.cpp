#include "toolbox/profile_info.h"

#include "record_document.h"

namespace toolbox::utility_structs {

ProfileInfo ProfileInfo::fromJson(const QString& text)
{
    ProfileInfo profile;
    JsonDocument doc;
    if (!parseRecord(text, doc))
        return profile;
    profile.isUsing = doc.value(false, 1, "isUsing");
    profile.id = doc.value(-1, 1, "id");
    profile.username = doc.value(QString(), 1, "username");
    // One entry per element, so positions stay aligned; anything but a string is an empty name.
    for (const QJsonValue& name : doc.value(QJsonArray(), 1, "restaurantNames"))
        profile.restaurantNames.append(toolbox::value(name, QString()));
    profile.imageUrl = doc.value(QString(), 1, "imageUrl");
    profile.ksid = doc.value(QString(), 1, "ksid");
    profile.mobile = doc.value(QString(), 1, "mobile");
    return profile;
}

QString ProfileInfo::toJson() const
{
    JsonDocument doc;
    doc.setValue(isUsing, 1, "isUsing");
    doc.setValue(id, 1, "id");
    doc.setValue(username, 1, "username");
    doc.setValue(QJsonArray::fromStringList(restaurantNames), 1, "restaurantNames");
    doc.setValue(imageUrl, 1, "imageUrl");
    doc.setValue(ksid, 1, "ksid");
    doc.setValue(mobile, 1, "mobile");
    return doc.toString();
}

} // namespace toolbox::utility_structs
