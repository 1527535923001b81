/*
 * Builds and parses JSON request messages. A request gets a new random id and a method name, and
 * collects its arguments as JSON values. toString writes the id, method, parameters and an
 * optional answer-by time, and fromString reads the same shape back into the object.
 */
#include "toolbox/ipc_define/request_msg.h"

#include "json_variant.h"
#include "toolbox/json_document.h"

#include <QJsonValue>
#include <QUuid>

namespace toolbox::ipc_define {

// A new random UUID, in its braced text form, becomes the id.
RequestMsg::RequestMsg(const QString& method)
    : m_id(QUuid::createUuid().toString())
    , m_method(method)
{
}

bool RequestMsg::addArgument(const QVariant& argument)
{
    // An invalid QVariant has no JSON form, so it is refused and the parameter list stays as it
    // was.
    if (!argument.isValid())
        return false;
    m_parameters.append(QJsonValue::fromVariant(argument));
    return true;
}

QVariant RequestMsg::argumentAt(int index) const
{
    return variantAt(m_parameters, index);
}

QString RequestMsg::toString() const
{
    JsonDocument doc;
    doc.setValue(m_id, 1, "id");
    doc.setValue(m_method, 1, "method");
    doc.setValue(m_parameters, 1, "parameters");
    // Zero or less means no answer-by time, so the key is left out. The value is written as a
    // double because JSON numbers are doubles.
    if (m_answerBy > 0)
        doc.setValue(QJsonValue(static_cast<double>(m_answerBy)), 1, "answerBy");
    return doc.toString();
}

std::string RequestMsg::toStdString() const
{
    return toString().toStdString();
}

bool RequestMsg::fromString(const QString& text)
{
    JsonDocument doc;
    QString errorText;
    if (!doc.fromString(text, errorText))
        return false;
    const QString id = doc.value(QString(), 1, "id");
    const QString method = doc.value(QString(), 1, "method");
    // Both keys are required, and on this refusal nothing in the object has been changed yet.
    if (id.isEmpty() || method.isEmpty())
        return false;
    m_id = id;
    m_method = method;
    m_parameters = doc.value(QJsonArray(), 1, "parameters");
    // A JSON number; anything else, or a value no clock reading can have, counts as none.
    const double answerBy = doc.value(0.0, 1, "answerBy");
    // For example, 1.5e12 becomes 1500000000000, while -5, 0 or a missing key give 0.
    m_answerBy = answerBy > 0 && answerBy < 9.0e15 ? static_cast<qint64>(answerBy) : 0;
    return true;
}

} // namespace toolbox::ipc_define
