/*
 * Gives SteadyClockIF the machine's steady clock as whole milliseconds since its epoch, truncated.
 */
#include "printer/system_steady_clock.h"

namespace storeops {

std::chrono::milliseconds SystemSteadyClock::now() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace storeops
