/*
 * Builds and parses JSON responses to requests. A response carries the request's id and a success
 * flag, plus either a result list or an error text with an optional not-run flag. fromString reads
 * the same shape back.
 */
#include "toolbox/ipc_define/response_msg.h"

#include "json_variant.h"
#include "toolbox/json_document.h"

#include <QJsonValue>

namespace toolbox::ipc_define {

ResponseMsg::ResponseMsg(const QString& requestId)
    : m_id(requestId)
{
}

void ResponseMsg::addResult(const QVariant& result)
{
    // Unlike request arguments, an invalid QVariant is not refused here; fromVariant turns it into
    // JSON null.
    m_results.append(QJsonValue::fromVariant(result));
}

QVariant ResponseMsg::resultAt(int index) const
{
    return variantAt(m_results, index);
}

QString ResponseMsg::toString() const
{
    JsonDocument doc;
    doc.setValue(m_id, 1, "id");
    doc.setValue(m_success, 1, "success");
    if (m_success)
        doc.setValue(m_results, 1, "results");
    else
        doc.setValue(m_error, 1, "error");
    // notRun is written only on failures and only when set, so a reader that finds no key takes
    // false.
    if (!m_success && m_notRun)
        doc.setValue(true, 1, "notRun");
    return doc.toString();
}

std::string ResponseMsg::toStdString() const
{
    return toString().toStdString();
}

bool ResponseMsg::fromString(const QString& text)
{
    if (text.isEmpty())
        return false;
    JsonDocument doc;
    QString errorText;
    if (!doc.fromString(text, errorText))
        return false;
    m_id = doc.value(QString(), 1, "id");
    if (m_id.isEmpty())
        return false;
    m_success = doc.value(false, 1, "success");
    // Only the branch named by success is read, so the fields of the other branch keep whatever
    // they held before.
    if (m_success)
        m_results = doc.value(QJsonArray(), 1, "results");
    else {
        m_error = doc.value(QString(), 1, "error");
        m_notRun = doc.value(false, 1, "notRun");
    }
    return true;
}

} // namespace toolbox::ipc_define
