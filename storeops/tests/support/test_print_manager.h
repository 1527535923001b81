#pragma once

#include "storeops/printer/print_manager.h"

namespace storeops_test {

// A print queue over paths and a clock of the test's choosing.
class TestPrintManager : public storeops::PrintManager
{
public:
    TestPrintManager(storeops::PrintPathIF& paths, const storeops::MonotonicClockIF& clock, Timing timing)
        : PrintManager(paths, clock, timing)
    {
    }
};

} // namespace storeops_test
