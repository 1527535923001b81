/*
 * Sets up the worker base so the pool never deletes a worker, and gives StopFlag a sleep that
 * checks the flag between short slices.
 */
#include "work_thread/work_thread_if.h"

#include <QThread>

#include <algorithm>

namespace kivra_agent {

WorkThreadIF::WorkThreadIF()
{
    // The manager's shared pointer owns each worker. Without this, the pool would delete the
    // worker after run() returns.
    setAutoDelete(false);
}

WorkThreadIF::~WorkThreadIF() = default;

bool StopFlag::sleepFor(int milliseconds) const
{
    while (milliseconds > 0) {
        if (isSet())
            return false;
        // A 450 ms sleep runs in slices of 200, 200 and 50 ms. The flag is checked before each
        // slice.
        const int slice = std::min(milliseconds, WorkThreadIF::kSleepSliceMs);
        QThread::msleep(static_cast<unsigned long>(slice));
        milliseconds -= slice;
    }
    return !isSet();
}

} // namespace kivra_agent
