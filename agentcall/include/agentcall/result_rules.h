#pragma once

#include "agentcall/ipc_client.h"

#include <toolbox/ipc_define/response_msg.h>

#include <QList>
#include <QString>
#include <QVariant>

#include <initializer_list>

// How the wrappers turn an agent reply into their result. Every rule treats a failed call and a reply
// with success false alike; none looks at the agent's error text.
namespace agentcall::rules {

using toolbox::ipc_define::ResponseMsg;

// One call of the operation with these arguments, in order.
ResponseMsg call(
    const QString& method, std::initializer_list<QVariant> arguments = {}, int timeoutMs = kDefaultTimeout);

// Value rule: success and exactly one result.
inline bool hasValue(const ResponseMsg& response)
{
    return response.success() && response.resultsCount() == 1;
}

// Value rule for a text: result 0, else the empty text.
inline QString text(const ResponseMsg& response)
{
    return hasValue(response) ? response.resultAt(0).toString() : QString();
}

// Value rule for a record that travels as its JSON text: result 0 read by the record, else the
// fall-back.
template <class Record> Record record(const ResponseMsg& response, const Record& fallback = Record())
{
    return hasValue(response) ? Record::fromJson(response.resultAt(0).toString()) : fallback;
}

// Exact-flag rule: success and exactly one result, read as a bool.
inline bool exactFlag(const ResponseMsg& response)
{
    return hasValue(response) && response.resultAt(0).toBool();
}

// First-flag rule: success, result 0 read as a bool, however many results came (none reads false).
inline bool firstFlag(const ResponseMsg& response)
{
    return response.success() && response.resultAt(0).toBool();
}

enum class EmptyTexts { Skip, Keep };

// List rule: on success, one record per result in order, each read from its text.
template <class Record> QList<Record> records(const ResponseMsg& response, EmptyTexts emptyTexts)
{
    QList<Record> list;
    if (!response.success())
        return list;
    for (int i = 0; i < response.resultsCount(); ++i) {
        const QString json = response.resultAt(i).toString();
        if (json.isEmpty() && emptyTexts == EmptyTexts::Skip)
            continue;
        list.append(Record::fromJson(json));
    }
    return list;
}

// Count rule: -3 for a failed call, -4 for a reply without exactly one result, else result 0.
inline int count(const ResponseMsg& response)
{
    if (!response.success())
        return -3;
    if (response.resultsCount() != 1)
        return -4;
    return response.resultAt(0).toInt();
}

} // namespace agentcall::rules
