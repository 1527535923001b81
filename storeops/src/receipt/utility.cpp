/*
 * Strips control bytes from texts and converts timestamps to local time. A failed conversion
 * yields an all-zero tm.
 */
#include "receipt/utility.h"

#include <algorithm>
#include <iterator>

namespace {

bool isControl(char c)
{
    // The unsigned cast keeps UTF-8 bytes from 0x80 up out of the test, so only ASCII controls and
    // 0x7F are dropped.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

std::string receipt_strip_controls(std::string_view text)
{
    // Most texts hold none: they are copied whole.
    const auto firstControl = std::find_if(text.begin(), text.end(), isControl);
    std::string kept(text.begin(), firstControl);
    std::copy_if(firstControl, text.end(), std::back_inserter(kept), [](char c) { return !isControl(c); });
    return kept;
}

std::tm receipt_local_time(std::int64_t seconds)
{
    std::tm local {};
    const auto time = static_cast<std::time_t>(seconds);
    if (localtime_r(&time, &local) == nullptr)
        local = std::tm {};
    return local;
}
