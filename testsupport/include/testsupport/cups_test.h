#pragma once

#include <testsupport/raw_print_queue.h>

#include <gtest/gtest.h>

namespace testsupport {

// A fixture for tests that print through the private CUPS server: they skip, saying why, when there is
// none. Kept in this header so that the skip reaches the test executable's own GoogleTest.
class CupsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString reason = cupsServerMissingReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
    }
};

} // namespace testsupport
