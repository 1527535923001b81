#pragma once

#include <chrono>

namespace hostos::print {

// A monotonic clock, so that tests can move time instead of waiting for it.
class SteadyClockIF
{
public:
    virtual ~SteadyClockIF() = default;
    virtual std::chrono::milliseconds now() const = 0;
};

} // namespace hostos::print
