#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// Receipts print local times: the expected bytes are those of Shanghai time.
class ShanghaiTime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("TZ", "Asia/Shanghai", 1);
        tzset();
    }
};
