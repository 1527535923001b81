#pragma once

#include "agentcall/ipc_client.h"

#include <toolbox/ipc_define/response_msg.h>

#include <QList>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <optional>

// How the wrappers turn an agent reply into their result. None looks at the agent's error text but
// refusalReason. A rule
// gives no result (nullopt) for a call the agent did not answer: no agent, a time-out, a reply that is
// not one, or one without the value the rule reads. A caller that answers someone else passes that on
// as a failure, never as a value of its own making.
namespace agentcall::rules {

using toolbox::ipc_define::ResponseMsg;

// One call and what came back of it.
struct Answer
{
    ResponseMsg response;
    Reply how = Reply::None;

    bool succeeded() const { return how == Reply::Response && response.success(); }
};

// One call of the operation with these arguments, in order.
Answer call(
    const QString& method, std::initializer_list<QVariant> arguments = {}, int timeoutMs = kDefaultTimeout);

// Value rule: a successful reply with exactly one result gives that result.
inline std::optional<QVariant> value(const Answer& answer)
{
    if (!answer.succeeded() || answer.response.resultsCount() != 1)
        return std::nullopt;
    return answer.response.resultAt(0);
}

// Value rule for a text.
inline std::optional<QString> text(const Answer& answer)
{
    const std::optional<QVariant> result = value(answer);
    return result ? std::optional<QString>(result->toString()) : std::nullopt;
}

// Value rule for a question the agent answers yes or no.
inline std::optional<bool> yesNo(const Answer& answer)
{
    const std::optional<QVariant> result = value(answer);
    return result ? std::optional<bool>(result->toBool()) : std::nullopt;
}

// Value rule for a record that travels as its JSON text.
template <class Record> std::optional<Record> record(const Answer& answer)
{
    const std::optional<QVariant> result = value(answer);
    return result ? std::optional<Record>(Record::fromJson(result->toString())) : std::nullopt;
}

// The rules of actions. The agent answered, and said whether it did the action: true only where the
// reply says so, false for its refusal or any other reply.
// Exact-flag rule: a successful reply with exactly one result, read as a bool.
inline std::optional<bool> exactFlag(const Answer& answer)
{
    if (answer.how == Reply::None)
        return std::nullopt;
    return answer.succeeded() && answer.response.resultsCount() == 1 && answer.response.resultAt(0).toBool();
}

// First-flag rule: a successful reply whose result 0 reads true, however many results came.
inline std::optional<bool> firstFlag(const Answer& answer)
{
    if (answer.how == Reply::None)
        return std::nullopt;
    return answer.succeeded() && answer.response.resultAt(0).toBool();
}

enum class EmptyTexts { Skip, Keep };

// List rule: a successful reply gives one record per result in order, each read from its text.
template <class Record> std::optional<QList<Record>> records(const Answer& answer, EmptyTexts emptyTexts)
{
    if (!answer.succeeded())
        return std::nullopt;
    QList<Record> list;
    for (int i = 0; i < answer.response.resultsCount(); ++i) {
        const QString json = answer.response.resultAt(i).toString();
        if (json.isEmpty() && emptyTexts == EmptyTexts::Skip)
            continue;
        list.append(Record::fromJson(json));
    }
    return list;
}

// The agent's reason for refusing the request, when its reply is a refusal that gives one (a text the
// page may hear, such as "the stored values would be larger than 8 MiB."); empty otherwise.
inline QString refusalReason(const Answer& answer)
{
    return answer.how == Reply::Response && !answer.response.success() ? answer.response.errMsg() : QString();
}

// Count rule: -3 for a reply that is not a success (a refusal), -4 for one without exactly one result,
// else result 0.
inline std::optional<int> count(const Answer& answer)
{
    if (answer.how == Reply::None)
        return std::nullopt;
    if (!answer.succeeded())
        return -3;
    if (answer.response.resultsCount() != 1)
        return -4;
    return answer.response.resultAt(0).toInt();
}

} // namespace agentcall::rules
