/*
 * Lets other threads hand work to the thread the center lives on, either as a queued clipboard
 * write that returns at once or as a task the caller waits for up to a deadline. A shared GuiCall
 * record links the queued task and the waiter, so either side may outlive the other.
 */
#include "main_thread_msg_processing_center.h"

#include <hostos/sys/desktop.h>

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kivra_agent {
namespace {

// A task handed to the GUI thread and the caller waiting for it. The waiter gives it up at its deadline;
// a task not begun by then is skipped.
struct GuiCall
{
    std::mutex mutex;
    std::condition_variable finished;
    // done is set only after the task returns, and abandoned only by a waiter that timed out; both
    // are read and written under mutex.
    bool done = false;
    bool abandoned = false;
};

} // namespace

MainThreadMsgProcessingCenter* MainThreadMsgProcessingCenter::get()
{
    // Built on the first call, which fixes the thread it belongs to.
    static MainThreadMsgProcessingCenter center;
    return &center;
}

MainThreadMsgProcessingCenter::MainThreadMsgProcessingCenter()
{
    // Queued even when emitted on the center's own thread, so the emitting call never writes the
    // clipboard itself.
    connect(this, &MainThreadMsgProcessingCenter::setClipboardDataSignal, this,
        &MainThreadMsgProcessingCenter::setClipboardDataSlot, Qt::QueuedConnection);
}

MainThreadMsgProcessingCenter::~MainThreadMsgProcessingCenter() = default;

bool MainThreadMsgProcessingCenter::runOnGuiThread(std::function<void()> task, int timeoutMs)
{
    // Waiting on its own queue would block until the deadline, so a caller already on this thread
    // runs the task directly.
    if (QThread::currentThread() == thread()) {
        task();
        return true;
    }
    auto call = std::make_shared<GuiCall>();
    const bool queued = QMetaObject::invokeMethod(
        this,
        [call, task = std::move(task)] {
            {
                // Checked under the lock before starting: once the waiter has given up, the task
                // is skipped.
                std::lock_guard<std::mutex> lock(call->mutex);
                if (call->abandoned)
                    return;
            }
            task();
            std::lock_guard<std::mutex> lock(call->mutex);
            call->done = true;
            call->finished.notify_all();
        },
        Qt::QueuedConnection);
    // If the call could not be queued, there is nothing to wait for.
    if (!queued)
        return false;
    std::unique_lock<std::mutex> lock(call->mutex);
    const bool done
        = call->finished.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&call] { return call->done; });
    // Set under the same lock the task checks, so the task either sees it and skips, or has
    // already begun and its later done flag is ignored.
    if (!done)
        call->abandoned = true;
    return done;
}

void MainThreadMsgProcessingCenter::setClipboardDataSlot(QString data)
{
    hostos::sys::setClipboardData(data);
}

} // namespace kivra_agent
