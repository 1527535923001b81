#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Reading one JSON value as a given type. No reader converts between JSON types: a value of
// another type (a number for a text, 1 for a bool, 3.5 or "3" for an int) gives the fallback.
namespace toolbox {

// A number with no fractional part that fits an int.
int value(const QJsonValue& v, int fallback);
double value(const QJsonValue& v, double fallback);
bool value(const QJsonValue& v, bool fallback);
QString value(const QJsonValue& v, const QString& fallback);
QJsonArray value(const QJsonValue& v, const QJsonArray& fallback);
QJsonObject value(const QJsonValue& v, const QJsonObject& fallback);
// v itself, whatever its type.
QJsonValue value(const QJsonValue& v, const QJsonValue& ignored);

} // namespace toolbox
