#include "updater_log.h"

#include <toolbox/ksid_blanking.h>
#include <toolbox/log/normal_log.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace storeops::json_db::updater_log {
namespace {

const QString source = QStringLiteral("src/db/json_db_updater");
const QString ksid = QStringLiteral("ksid");

QJsonValue stripped(const QJsonValue& value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        object.remove(ksid);
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = stripped(it.value());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = stripped(*it);
        return array;
    }
    if (value.isString())
        return withoutKsid(value.toString());
    return value;
}

QVariant loggable(const QVariant& argument)
{
    return argument.userType() == QMetaType::QString ? QVariant(withoutKsid(argument.toString())) : argument;
}

} // namespace

QString withoutKsid(const QString& text)
{
    if (!text.contains(ksid))
        return text;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return toolbox::blankKsid(text);
    const QJsonValue root
        = stripped(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
    const QJsonDocument result
        = root.isObject() ? QJsonDocument(root.toObject()) : QJsonDocument(root.toArray());
    return QString::fromUtf8(result.toJson(QJsonDocument::Indented));
}

void call(int line, const char* operation, const QVariantList& arguments)
{
    toolbox::log::NormalLog entry(QStringLiteral("function"), source, line);
    entry << QStringLiteral("name:\t")
          << QStringLiteral("storeops::json_db::Updater::") + QLatin1String(operation)
          << QStringLiteral("\narguments:\t");
    for (const QVariant& argument : arguments)
        entry << loggable(argument);
}

void error(int line, const QString& text)
{
    toolbox::log::NormalLog(QStringLiteral("error"), source, line) << withoutKsid(text);
}

} // namespace storeops::json_db::updater_log
