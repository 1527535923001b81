// The one request/response channel between the client programs and the agent: a JSON request text in,
// a JSON reply text out. The method name's spelling is part of the wire format.
namespace cpp ThriftHandler

service Service {
  string requeset(1: string req_msg)
}
