/*
 * Holds a published message made of a topic, a type and a JSON array of parameters, and turns it
 * into JSON text and back.
 */
#include "toolbox/ipc_define/publish_msg.h"

#include "common/qstring_conversion.h"
#include "json_variant.h"
#include "toolbox/json_document.h"

#include <QJsonValue>

namespace toolbox::ipc_define {

PublishMsg::PublishMsg(const QString& topic, const QString& type)
    : m_topic(topic)
    , m_type(type)
{
}

bool PublishMsg::addArgument(const QVariant& argument)
{
    // An invalid QVariant is refused rather than stored, so argument indexes count accepted
    // arguments only.
    if (!argument.isValid())
        return false;
    m_parameters.append(QJsonValue::fromVariant(argument));
    return true;
}

QVariant PublishMsg::argumentAt(int index) const
{
    return variantAt(m_parameters, index);
}

QString PublishMsg::toString() const
{
    JsonDocument doc;
    doc.setValue(m_topic, 1, "topic");
    doc.setValue(m_type, 1, "type");
    doc.setValue(m_parameters, 1, "parameters");
    return doc.toString();
}

std::string PublishMsg::toStdString() const
{
    return toString().toStdString();
}

// Every check comes before any assignment, so unparsable text or text without a topic returns
// false and leaves the message unchanged.
bool PublishMsg::fromString(const QString& text)
{
    JsonDocument doc;
    QString errorText;
    if (!doc.fromString(text, errorText))
        return false;
    const QString topic = doc.value(QString(), 1, "topic");
    if (topic.isEmpty())
        return false;
    m_topic = topic;
    // Type and parameters are not required; only the topic is checked.
    m_type = doc.value(QString(), 1, "type");
    m_parameters = doc.value(QJsonArray(), 1, "parameters");
    return true;
}

bool PublishMsg::fromStdString(const std::string& utf8)
{
    return fromString(common::get_qstring(utf8));
}

} // namespace toolbox::ipc_define
