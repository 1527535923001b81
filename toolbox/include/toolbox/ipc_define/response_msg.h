#pragma once

#include <QJsonArray>
#include <QString>
#include <QVariant>

#include <string>

namespace toolbox::ipc_define {

// One agent reply, JSON {"id", "success"} and then "results" on success or "error" on failure, with
// "notRun": true for a request the agent did not run. A plain value.
class ResponseMsg
{
public:
    explicit ResponseMsg(const QString& requestId = QString());

    void setSuccess(bool success) { m_success = success; }
    bool success() const { return m_success; }
    void setErrMsg(const QString& error) { m_error = error; }
    QString errMsg() const { return m_error; }
    // A failure that says the agent took the request but ran nothing, as its caller had given up by then
    // (RequestMsg::answerBy): a caller still waiting hears it as no answer, never as the agent's refusal.
    void setNotRun(bool notRun) { m_notRun = notRun; }
    bool notRun() const { return m_notRun; }

    // Appends without a test: an invalid variant becomes JSON null.
    void addResult(const QVariant& result);
    QVariant resultAt(int index) const;
    int resultsCount() const { return m_results.size(); }

    QString toString() const;
    std::string toStdString() const;
    // False for an empty text, a non-object or an empty "id" (the empty id is kept). Otherwise takes
    // "success" and then "results", or "error" and "notRun", whichever the flag selects.
    bool fromString(const QString& text);

private:
    QString m_id;
    bool m_success = false;
    QJsonArray m_results;
    QString m_error;
    bool m_notRun = false;
};

} // namespace toolbox::ipc_define
