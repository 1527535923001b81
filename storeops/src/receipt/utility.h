#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// What the receipt library's readers and layouts share: texts as read, and the local time of their
// timestamps.

// A text field: absent when the key is missing or its value is not a string.
using receipt_text = std::optional<std::string>;

// Texts come from customers and end up inside an ESC/POS stream: control characters are removed so
// that no text can turn into a printer command.
std::string receipt_strip_controls(std::string_view text);

// One of the receipt's fixed texts with its numbers filled in. Only literal formats are passed here:
// input texts are never used as a format.
template <typename... Args> std::string receipt_printed(const char* format, Args... args)
{
    char text[128];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// The broken-down local time of seconds since 1970 in the process time zone.
std::tm receipt_local_time(std::int64_t seconds);
