#pragma once

#include <toolbox/ipc_define/request_msg.h>
#include <toolbox/ipc_define/response_msg.h>

#include <QList>
#include <QVariant>

#include <initializer_list>

// The replies every operation builds. The dispatcher marks each one successful before it goes out, so a
// reply whose only result is false still says "success": true; only a refusal with its reason goes out
// as a failure.
namespace ThriftHandler {

// A reply to the request: its id and the results in the order given (flags as bool, numbers as int,
// texts as QString).
toolbox::ipc_define::ResponseMsg reply(
    const toolbox::ipc_define::RequestMsg& request, std::initializer_list<QVariant> results = {});

// A request the agent refused to act on, and why: a failure naming the request, with the reason as its
// error text, which the client programs pass on to the page where they can.
toolbox::ipc_define::ResponseMsg refusal(
    const toolbox::ipc_define::RequestMsg& request, const QString& reason);

// No id and no results: the clients cannot read it and count the call as failed.
toolbox::ipc_define::ResponseMsg emptyReply();

// A record result: the record's JSON text as one text.
template <class Record> void addRecord(toolbox::ipc_define::ResponseMsg& response, const Record& record)
{
    response.addResult(record.toJson());
}

// A list result: one record text per item, in the list's order; an empty list adds nothing.
template <class Record>
void addRecords(toolbox::ipc_define::ResponseMsg& response, const QList<Record>& records)
{
    for (const Record& record : records)
        addRecord(response, record);
}

} // namespace ThriftHandler
