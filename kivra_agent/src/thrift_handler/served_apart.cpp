#include "thrift_handler/served_apart.h"

#include "thrift_handler/operation_table.h"

#include <ipc/Service.h>
#include <toolbox/ipc_define/request_msg.h>

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

namespace ThriftHandler {
namespace {

// The service's one method; its spelling is part of the wire format.
const std::string kMethod = "requeset";

} // namespace

bool servedApart(std::string_view frame)
{
    const QStringList apart = OperationTable::get().servedApart();
    if (apart.isEmpty())
        return false;
    try {
        using apache::thrift::transport::TMemoryBuffer;
        auto input = std::make_shared<TMemoryBuffer>(
            reinterpret_cast<uint8_t*>(const_cast<char*>(frame.data())), static_cast<uint32_t>(frame.size()));
        // As the server reads requests: no text can be longer than the frame that holds it.
        const auto frameSize = static_cast<int32_t>(std::min<std::size_t>(frame.size(), INT32_MAX));
        apache::thrift::protocol::TBinaryProtocol protocol(input, frameSize, frameSize, false, true);
        std::string name;
        apache::thrift::protocol::TMessageType type;
        int32_t sequence = 0;
        protocol.readMessageBegin(name, type, sequence);
        if (type != apache::thrift::protocol::T_CALL || name != kMethod)
            return false;
        Service_requeset_args arguments;
        arguments.read(&protocol);
        // Most requests name none of these operations: they are not parsed twice, here and by the handler.
        // A name the request spells with escapes is missed here and served in line.
        const bool named = std::any_of(apart.cbegin(), apart.cend(), [&arguments](const QString& operation) {
            return arguments.req_msg.find(operation.toStdString()) != std::string::npos;
        });
        if (!named)
            return false;
        toolbox::ipc_define::RequestMsg request { QString() };
        return request.fromString(QString::fromStdString(arguments.req_msg))
            && apart.contains(request.functionName());
    } catch (...) {
        return false;
    }
}

} // namespace ThriftHandler
