/*
 * Tests the generated service code over the Thrift binary protocol in memory, with no network.
 * MemoryProtocol pairs a buffer with a protocol, callMessage and replyMessage build messages, and
 * process runs the generated processor over FakeService and decodes what it wrote into an Answer.
 * The tests cover the client's bytes for one call, the processor's reply or exception for a normal
 * call, a handler exception and an unknown method, and the client reading replies with and without
 * a result.
 */
#include "fake_service.h"

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <gtest/gtest.h>

using apache::thrift::TApplicationException;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::protocol::TMessageType;
using apache::thrift::transport::TMemoryBuffer;

namespace {

std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    // Each int becomes one char, so byte values above 0x7f can be written as plain numbers.
    for (int value : values)
        text.push_back(static_cast<char>(value));
    return text;
}

// A protocol over a memory buffer holding the given bytes.
struct MemoryProtocol
{
    explicit MemoryProtocol(const std::string& content = {})
    {
        // Non-empty content is written in so the protocol reads it back from the start; an empty
        // one leaves a buffer for writing.
        if (!content.empty())
            buffer->write(
                reinterpret_cast<const uint8_t*>(content.data()), static_cast<uint32_t>(content.size()));
    }
    std::shared_ptr<TMemoryBuffer> buffer = std::make_shared<TMemoryBuffer>();
    // Declared after buffer, so buffer already exists when this initializer runs; swapping the two
    // members would give the protocol a null buffer.
    std::shared_ptr<TBinaryProtocol> protocol = std::make_shared<TBinaryProtocol>(buffer);
};

// One call message as a client writes it, for any method name.
std::string callMessage(const std::string& method, const std::string& request)
{
    MemoryProtocol out;
    out.protocol->writeMessageBegin(method, apache::thrift::protocol::T_CALL, 0);
    ThriftHandler::Service_requeset_pargs args;
    // args keeps a pointer, so request must outlive the write below, which it does as a parameter.
    args.req_msg = &request;
    args.write(out.protocol.get());
    out.protocol->writeMessageEnd();
    // out starts empty, so the whole buffer is exactly this one message.
    return out.buffer->getBufferAsString();
}

struct Answer
{
    std::string method;
    TMessageType type = apache::thrift::protocol::T_CALL;
    std::string text;
    // Stays -1 unless process read an exception; the normal-reply case compares against -1.
    int exceptionType = -1;
};

// Runs the processor on one message and reads what it wrote.
Answer process(const std::string& message)
{
    // A fresh processor and handler for every message, so no state carries from one case to the
    // next.
    ThriftHandler::ServiceProcessor processor(std::make_shared<ipc_test::FakeService>());
    MemoryProtocol in(message);
    MemoryProtocol out;
    // The expectation holds for the exception cases too: there the processor writes a T_EXCEPTION
    // message instead of a reply.
    EXPECT_TRUE(processor.process(in.protocol, out.protocol, nullptr));

    Answer answer;
    int32_t sequenceId = 0;
    out.protocol->readMessageBegin(answer.method, answer.type, sequenceId);
    // An exception message carries a TApplicationException struct in place of the result struct.
    if (answer.type == apache::thrift::protocol::T_EXCEPTION) {
        TApplicationException exception;
        exception.read(out.protocol.get());
        answer.text = exception.what();
        answer.exceptionType = exception.getType();
    } else {
        // success points at answer.text, so reading the result struct fills the text directly.
        ThriftHandler::Service_requeset_presult result;
        result.success = &answer.text;
        result.read(out.protocol.get());
    }
    return answer;
}

// A reply message from its parts, and the client's reading of it.
std::string replyMessage(int32_t sequenceId, bool withResult)
{
    MemoryProtocol out;
    out.protocol->writeMessageBegin("requeset", apache::thrift::protocol::T_REPLY, sequenceId);
    // The result struct is written by hand so that field 0 can be left out, exercising the
    // client's missing-result path.
    out.protocol->writeStructBegin("Service_requeset_result");
    if (withResult) {
        out.protocol->writeFieldBegin("success", apache::thrift::protocol::T_STRING, 0);
        out.protocol->writeString(std::string("{\"id\":\"x\"}"));
        out.protocol->writeFieldEnd();
    }
    out.protocol->writeFieldStop();
    out.protocol->writeStructEnd();
    out.protocol->writeMessageEnd();
    return out.buffer->getBufferAsString();
}

} // namespace

TEST(IpcWire, CallBytesForAnEmptyRequest)
{
    MemoryProtocol out;
    ThriftHandler::ServiceClient client(out.protocol);
    // Only out's buffer is written; nothing is read back, so the call needs no reply.
    client.send_requeset("");
    const std::string expected = bytes({ 0x80, 0x01, 0x00, 0x01, 0, 0, 0, 8 }) + "requeset"
        + bytes({ 0, 0, 0, 0, 0x0B, 0x00, 0x01, 0, 0, 0, 0, 0x00 });
    EXPECT_EQ(out.buffer->getBufferAsString(), expected);
}

TEST(IpcWire, ProcessorAnswers)
{
    struct Case
    {
        std::string method;
        std::string request;
        TMessageType type;
        int exceptionType;
        std::string text;
    };
    const std::vector<Case> cases = {
        { "requeset", "{}", apache::thrift::protocol::T_REPLY, -1, "reply:{}" },
        { "requeset", "bad", apache::thrift::protocol::T_EXCEPTION, TApplicationException::UNKNOWN, "bad" },
        { "nosuch", "{}", apache::thrift::protocol::T_EXCEPTION, TApplicationException::UNKNOWN_METHOD,
            "Invalid method name: 'nosuch'" },
    };
    for (const auto& c : cases) {
        // Each case builds a call, runs it through a fresh processor and compares all four parts;
        // the request names the failing case.
        const Answer answer = process(callMessage(c.method, c.request));
        EXPECT_EQ(answer.method, c.method) << c.request;
        EXPECT_EQ(answer.type, c.type) << c.request;
        EXPECT_EQ(answer.exceptionType, c.exceptionType) << c.request;
        EXPECT_EQ(answer.text, c.text) << c.request;
    }
}

TEST(IpcWire, ClientReadsReplies)
{
    {
        // A fresh client reads a reply with sequence id 7, which it never sent, and the result is
        // still expected.
        MemoryProtocol in(replyMessage(7, true));
        ThriftHandler::ServiceClient client(in.protocol);
        std::string result;
        client.recv_requeset(result);
        EXPECT_EQ(result, "{\"id\":\"x\"}");
    }
    {
        MemoryProtocol in(replyMessage(0, false));
        ThriftHandler::ServiceClient client(in.protocol);
        std::string result;
        try {
            client.recv_requeset(result);
            // Reached only when recv_requeset returns without throwing.
            FAIL() << "a reply without field 0 was accepted";
        } catch (const TApplicationException& exception) {
            EXPECT_EQ(exception.getType(), TApplicationException::MISSING_RESULT);
            EXPECT_STREQ(exception.what(), "requeset failed: unknown result");
        }
    }
}
