#pragma once

#include <QJsonArray>
#include <QString>
#include <QVariant>

#include <string>

namespace toolbox::ipc_define {

// One agent request, JSON {"id", "method", "parameters"} and, when the caller gives up at a known time,
// "answerBy". A plain value.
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

    // When the caller gives up waiting for the reply, in ms of the machine's monotonic clock
    // (std::chrono::steady_clock, shared by the processes of the machine); 0 when not known. A reply
    // made later reaches nobody: the caller has already answered its own caller without it.
    qint64 answerBy() const { return m_answerBy; }
    void setAnswerBy(qint64 monotonicMs) { m_answerBy = monotonicMs; }

    QString toString() const;
    std::string toStdString() const;
    // True when the text is an object with non-empty "id" and "method"; else the record is unchanged.
    bool fromString(const QString& text);

private:
    QString m_id;
    QString m_method;
    QJsonArray m_parameters;
    qint64 m_answerBy = 0;
};

} // namespace toolbox::ipc_define
