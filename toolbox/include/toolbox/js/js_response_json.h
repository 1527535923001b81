#pragma once

#include "toolbox/json_document.h"

#include <QJsonValue>
#include <QString>

namespace toolbox {

// The reply to one JavaScript call: {"kvx", "type": "invoke.response", "id"} plus, once decided,
// "result" and "error" (the one not chosen is null). The last of setResult/setError decides.
class JsResponseJson : public JsonDocument
{
public:
    JsResponseJson(const QString& kvx, const QString& id);

    void setError(const QString& type, const QString& code, const QString& message);

    // T: int, bool, QString, const char*, QJsonArray or QJsonValue (an object result).
    template <class T> void setResult(const T& value)
    {
        setValue(QJsonValue(QJsonValue::Null), 1, "error");
        setValue(value, 1, "result");
    }
    // One member of an object result; a result that is not an object yet becomes one.
    template <class T> void setResult(const QString& key, const T& value)
    {
        setValue(QJsonValue(QJsonValue::Null), 1, "error");
        setValue(value, KeyPath { QStringLiteral("result"), key });
    }
};

} // namespace toolbox
