/*
 * Turns one JSON array element into a QVariant. Arrays and objects are rebuilt element by element,
 * so numbers at every depth come out as doubles.
 */
#include "json_variant.h"

#include <QJsonObject>
#include <QVariantList>
#include <QVariantMap>

namespace toolbox {
namespace {

QVariant toVariant(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return QVariant(value.toDouble());
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& element : value.toArray())
            list.append(toVariant(element));
        return list;
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), toVariant(it.value()));
        return map;
    }
    default:
        // Null, bool, string and undefined values go to Qt's own conversion.
        return value.toVariant();
    }
}

} // namespace

QVariant variantAt(const QJsonArray& array, int index)
{
    if (index < 0 || index >= array.size())
        return QVariant();
    return toVariant(array.at(index));
}

} // namespace toolbox
