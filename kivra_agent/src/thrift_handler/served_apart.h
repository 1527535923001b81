#pragma once

#include <string_view>

namespace ThriftHandler {

// Whether a request, as the IPC server receives it (one binary-protocol frame), calls an operation the
// operation table serves apart. Anything else, a frame that is no call of the service's method included,
// is served in line, where it gets its answer or its failure as every request does.
//
// Threads: the IPC server's serving thread (any thread in tests).
bool servedApart(std::string_view frame);

} // namespace ThriftHandler
