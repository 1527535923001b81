#pragma once

namespace toolbox {

// The most bytes (UTF-8) of a restaurant, order or summary text that a receipt is made of. Real orders
// are a few KB; with 50 copies a receipt is about 90 bytes per input byte, so a larger text would make
// a receipt of hundreds of megabytes. The agent's formatter refuses one, and the main program refuses
// it before calling the agent, so that the page learns why.
constexpr int maxReceiptTextBytes = 1024 * 1024;

} // namespace toolbox
