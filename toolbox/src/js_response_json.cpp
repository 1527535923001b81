/*
 * Builds an invoke reply. The constructor sets kvx, id and the type "invoke.response"; setError
 * sets result to null and writes the error type, code and message.
 */
#include "toolbox/js/js_response_json.h"

namespace toolbox {

JsResponseJson::JsResponseJson(const QString& kvx, const QString& id)
{
    setValue(kvx, 1, "kvx");
    setValue("invoke.response", 1, "type");
    setValue(id, 1, "id");
}

void JsResponseJson::setError(const QString& type, const QString& code, const QString& message)
{
    setValue(QJsonValue(QJsonValue::Null), 1, "result");
    setValue(type, 2, "error", "type");
    setValue(code, 2, "error", "code");
    setValue(message, 2, "error", "message");
}

} // namespace toolbox
