#pragma once

#include "print/steady_clock_if.h"

#include <chrono>

// The machine's steady clock, for a job watcher that follows a real CUPS.
class SystemTimeClock : public hostos::print::SteadyClockIF
{
public:
    std::chrono::milliseconds now() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};
