/*
 * Runs the engine's two named worker threads, each a SerialThread that runs posted tasks one at a
 * time in the order they were posted. Posting takes a mutex and wakes the thread. Stopping clears
 * the running flag, lets the thread drain what is queued and then joins it. Both threads are
 * function-local statics made on first use, and any thread id other than TID_IO maps to the file
 * thread.
 */
#include "pageshell/engine_thread.h"

#include "engine_threads.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace pageshell {
namespace {

// One named thread that runs posted tasks in order.
class SerialThread
{
public:
    explicit SerialThread(const char* name)
        : name_(name)
    {
    }

    // Starting twice does nothing. The lock is held while the thread is made, so the new thread's
    // first lock waits until start returns.
    void start()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_)
            return;
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }

    // Runs what was posted before, then ends the thread.
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!running_)
                return;
            running_ = false;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    // Fails for an empty task, before start and once stop has begun, so no task is queued that
    // would never run.
    bool post(std::function<void()> task)
    {
        if (!task)
            return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!running_)
                return false;
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
        return true;
    }

    // False before run has recorded the id and after run ends.
    bool isCurrent() const { return std::this_thread::get_id() == threadId_; }

private:
    void run()
    {
        threadId_ = std::this_thread::get_id();
        pthread_setname_np(pthread_self(), name_);
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Wakes for a new task or for stop. After stop the loop keeps taking tasks until
                // the queue is empty, which is how stop runs what was posted before it.
                wake_.wait(lock, [this] { return !tasks_.empty() || !running_; });
                if (tasks_.empty())
                    break;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // The task runs outside the lock, so it may post to this same thread without
            // deadlocking.
            task();
        }
        threadId_ = std::thread::id();
    }

    const char* name_;
    std::mutex mutex_; // guards running_ and tasks_
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool running_ = false;
    std::thread thread_;
    std::atomic<std::thread::id> threadId_ {};
};

SerialThread& serialThread(EngineThread thread)
{
    static SerialThread io("engine-io");
    static SerialThread file("engine-file");
    return thread == TID_IO ? io : file;
}

} // namespace

bool PostTask(EngineThread thread, std::function<void()> task)
{
    return serialThread(thread).post(std::move(task));
}

bool CurrentlyOn(EngineThread thread)
{
    return serialThread(thread).isCurrent();
}

void startEngineThreads()
{
    serialThread(TID_IO).start();
    serialThread(TID_FILE).start();
}

void stopEngineThreads()
{
    serialThread(TID_IO).stop();
    serialThread(TID_FILE).stop();
}

} // namespace pageshell
