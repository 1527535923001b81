#pragma once

#include <testsupport/hang_bound.h>

#include <QElapsedTimer>
#include <QThread>

namespace agent_test {

// Waits, without running this thread's events, until `done` holds or the bound has passed; `done`'s last
// answer. For the tests whose agent threads run on their own.
template <class Predicate> bool waitWithoutEvents(Predicate done, int boundMs = testsupport::kHangBoundMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < boundMs)
        QThread::msleep(10);
    return done();
}

} // namespace agent_test
