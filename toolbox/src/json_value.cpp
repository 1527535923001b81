/*
 * Typed readers of a Qt JSON value. Each one returns the fallback unless the value already has the
 * wanted JSON type, and none converts between types.
 */
#include "toolbox/json_value.h"

#include <cmath>
#include <limits>

namespace toolbox {

int value(const QJsonValue& v, int fallback)
{
    if (!v.isDouble())
        return fallback;
    const double number = v.toDouble();
    // Checked before the cast: converting a double outside int's range is undefined.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()
        || std::trunc(number) != number)
        return fallback;
    // 7.0 gives 7, while 2.5 and 3e10 give the fallback.
    return static_cast<int>(number);
}

double value(const QJsonValue& v, double fallback)
{
    return v.isDouble() ? v.toDouble() : fallback;
}

bool value(const QJsonValue& v, bool fallback)
{
    return v.isBool() ? v.toBool() : fallback;
}

QString value(const QJsonValue& v, const QString& fallback)
{
    return v.isString() ? v.toString() : fallback;
}

QJsonArray value(const QJsonValue& v, const QJsonArray& fallback)
{
    return v.isArray() ? v.toArray() : fallback;
}

QJsonObject value(const QJsonValue& v, const QJsonObject& fallback)
{
    return v.isObject() ? v.toObject() : fallback;
}

QJsonValue value(const QJsonValue& v, const QJsonValue&)
{
    // Returned unchanged, even when undefined; the fallback is never used.
    return v;
}

} // namespace toolbox
