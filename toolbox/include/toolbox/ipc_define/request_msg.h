#pragma once

#include <QJsonArray>
#include <QString>
#include <QVariant>

#include <string>

namespace toolbox::ipc_define {

// One agent request, JSON {"id", "method", "parameters"}. A plain value.
class RequestMsg
{
public:
    // A fresh braced UUID as id, the method, no parameters.
    explicit RequestMsg(const QString& method = QString());

    QString uuid() const { return m_id; }
    QString functionName() const { return m_method; }

    // False, adding nothing, for an invalid variant. Numbers travel as JSON numbers and come back
    // as double variants.
    bool addArgument(const QVariant& argument);
    // An invalid variant outside 0..argumentCount()-1.
    QVariant argumentAt(int index) const;
    int argumentCount() const { return m_parameters.size(); }

    QString toString() const;
    std::string toStdString() const;
    // True when the text is an object with non-empty "id" and "method"; else the record is unchanged.
    bool fromString(const QString& text);

private:
    QString m_id;
    QString m_method;
    QJsonArray m_parameters;
};

} // namespace toolbox::ipc_define
