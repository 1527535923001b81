/*
 * Checks that RefPtr's count holds up under concurrent copies and releases. Eight threads each
 * copy and drop the pointer 10000 times, and the object must be destroyed exactly once, only after
 * its last owner goes.
 */
#include "common/ref_ptr.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {
struct Counted
{
    explicit Counted(std::atomic<int>& destroyed)
        : destroyed(destroyed)
    {
    }
    ~Counted() { ++destroyed; }
    std::atomic<int>& destroyed;
};
} // namespace

TEST(CommonRefPtr, LastReleaseOnAnyThreadDestroysOnce)
{
    std::atomic<int> destroyed { 0 };
    {
        auto shared = common::makeRef<Counted>(destroyed);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // Each thread captures its own copy, so the count cannot reach zero inside the loops.
            threads.emplace_back([shared] {
                for (int i = 0; i < 10000; ++i) {
                    common::RefPtr<Counted> copy = shared;
                    copy.reset();
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        // The outer owner is still alive here, so nothing may have been destroyed yet.
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}
