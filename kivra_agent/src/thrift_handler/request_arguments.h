#pragma once

#include <toolbox/ipc_define/request_msg.h>

#include <QString>

// How every operation reads its arguments. Positions count from 0; a missing position reads like a
// missing argument. Any thread.
namespace ThriftHandler {

// The profile id when the request has exactly one argument and it is an integer (a JSON number without a
// fraction, or a decimal text); -1 otherwise. Operations treat -1 as "no profile id".
int profileIdArgument(const toolbox::ipc_define::RequestMsg& request);

// The argument as an integer; false, with value 0, when it is missing or not an integer in the sense of
// profileIdArgument.
bool intArgument(const toolbox::ipc_define::RequestMsg& request, int index, int& value);
// The same with the failure read as 0.
int lenientIntArgument(const toolbox::ipc_define::RequestMsg& request, int index);

// The argument as text (a number as its decimal text); empty when missing or not a plain value.
QString textArgument(const toolbox::ipc_define::RequestMsg& request, int index);

// A record sent as its JSON text; a text that does not parse gives the record's defaults.
template <class Record> Record recordArgument(const toolbox::ipc_define::RequestMsg& request, int index)
{
    return Record::fromJson(textArgument(request, index));
}

// For the operations that insist on an exact number of arguments.
inline bool hasArgumentCount(const toolbox::ipc_define::RequestMsg& request, int count)
{
    return request.argumentCount() == count;
}

} // namespace ThriftHandler
