#pragma once

#include <functional>

namespace pageshell {

// The framework's two serial threads beside the GUI thread (which is also the engine's UI thread):
// TID_IO serves custom-scheme requests, TID_FILE runs the page's JavaScript calls. Both run while the
// engine runs (from PageshellInitializer::Initialize to Shutdown); tasks on one thread run one after
// the other, in the order they were posted.
enum EngineThread {
    TID_IO,
    TID_FILE,
};

// Any thread. False, dropping the task, when the thread does not run or the task is empty.
bool PostTask(EngineThread thread, std::function<void()> task);
// True when called on that thread.
bool CurrentlyOn(EngineThread thread);

} // namespace pageshell
