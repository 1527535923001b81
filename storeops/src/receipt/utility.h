#pragma once

#include <cjson/cJSON.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

// Reading the receipt library's JSON inputs with cJSON, and the local time of their timestamps.
// A key that is missing or holds another kind of value reads as absent, 0 or clear.

// A text field: absent when the key is missing or its value is not a string.
using receipt_text = std::optional<std::string>;

// A tree in the current scope's arena goes with the arena; any other is deleted node by node.
struct receipt_json_deleter
{
    void operator()(cJSON* json) const;
};
using receipt_json = std::unique_ptr<cJSON, receipt_json_deleter>;

// Parses a receipt input; null when the text is not JSON. Escaped NUL characters are dropped before
// parsing, because cJSON would cut the text at them and lose what follows.
receipt_json receipt_parse(const char* text);

// The member of an object; null for a missing key or when `object` is not an object.
const cJSON* receipt_member(const cJSON* object, const char* key);

// Texts come from customers and end up inside an ESC/POS stream: control characters are removed so
// that no text can turn into a printer command.
receipt_text receipt_read_text(const cJSON* object, const char* key);
receipt_text receipt_text_value(const cJSON* value);
int receipt_read_integer(const cJSON* object, const char* key);
float receipt_read_amount(const cJSON* object, const char* key);
std::int64_t receipt_read_time(const cJSON* object, const char* key);
// Set when the key is present with any value other than false.
bool receipt_read_flag(const cJSON* object, const char* key);
// The same readings of a member already found (null when missing).
int receipt_integer_value(const cJSON* value);
float receipt_amount_value(const cJSON* value);
bool receipt_flag_value(const cJSON* value);

std::string receipt_strip_controls(const char* text);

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
