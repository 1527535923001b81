#pragma once

namespace pageshell {

// The initializer starts TID_IO and TID_FILE with the engine and stops them (after their queued tasks)
// with it.
void startEngineThreads();
void stopEngineThreads();

} // namespace pageshell
