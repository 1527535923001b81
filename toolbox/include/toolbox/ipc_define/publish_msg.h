#pragma once

#include <QJsonArray>
#include <QString>
#include <QVariant>

#include <string>

namespace toolbox::ipc_define {

// One notification the agent publishes, JSON {"topic", "type", "parameters"}. A plain value.
class PublishMsg
{
public:
    explicit PublishMsg(
        const QString& topic = QString(), const QString& type = QStringLiteral("notification"));

    void setTopic(const QString& topic) { m_topic = topic; }
    QString topic() const { return m_topic; }
    void setType(const QString& type) { m_type = type; }
    QString type() const { return m_type; }

    bool addArgument(const QVariant& argument);
    QVariant argumentAt(int index) const;
    int argumentCount() const { return m_parameters.size(); }

    QString toString() const;
    std::string toStdString() const;
    // True when the text is an object with a non-empty "topic"; else the record is unchanged.
    bool fromString(const QString& text);
    bool fromStdString(const std::string& utf8);

private:
    QString m_topic;
    QString m_type;
    QJsonArray m_parameters;
};

} // namespace toolbox::ipc_define
