#include "receipt/utility.h"

#include "receipt/parse_scope.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

bool isHexZeroRun(const char* text)
{
    return text[0] == '0' && text[1] == '0' && text[2] == '0' && text[3] == '0';
}

// Removes every \u0000 escape inside JSON strings; anything outside strings is left for cJSON to judge.
std::string dropNulEscapes(const char* text)
{
    std::string kept;
    bool inString = false;
    for (const char* p = text; *p; ++p) {
        if (!inString) {
            inString = *p == '"';
            kept += *p;
            continue;
        }
        if (*p == '"') {
            inString = false;
            kept += *p;
        } else if (*p == '\\' && p[1] == 'u' && isHexZeroRun(p + 2)) {
            p += 5;
        } else if (*p == '\\' && p[1] != '\0') {
            kept += *p++;
            kept += *p;
        } else {
            kept += *p;
        }
    }
    return kept;
}

bool isControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

void receipt_json_deleter::operator()(cJSON* json) const
{
    if (!receipt_parse_scope::holdsInActive(json))
        cJSON_Delete(json);
}

receipt_json receipt_parse(const char* text)
{
    if (std::strstr(text, "\\u0000") == nullptr)
        return receipt_json(cJSON_Parse(text));
    const std::string cleaned = dropNulEscapes(text);
    return receipt_json(cJSON_ParseWithLength(cleaned.data(), cleaned.size()));
}

const cJSON* receipt_member(const cJSON* object, const char* key)
{
    if (!cJSON_IsObject(object))
        return nullptr;
    return cJSON_GetObjectItemCaseSensitive(object, key);
}

std::string receipt_strip_controls(const char* text)
{
    std::string kept(text);
    kept.erase(std::remove_if(
                   kept.begin(), kept.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); }),
        kept.end());
    return kept;
}

receipt_text receipt_text_value(const cJSON* value)
{
    if (!cJSON_IsString(value) || value->valuestring == nullptr)
        return std::nullopt;
    return receipt_strip_controls(value->valuestring);
}

receipt_text receipt_read_text(const cJSON* object, const char* key)
{
    return receipt_text_value(receipt_member(object, key));
}

int receipt_integer_value(const cJSON* value)
{
    return cJSON_IsNumber(value) ? value->valueint : 0;
}

int receipt_read_integer(const cJSON* object, const char* key)
{
    return receipt_integer_value(receipt_member(object, key));
}

float receipt_amount_value(const cJSON* value)
{
    return cJSON_IsNumber(value) ? static_cast<float>(value->valuedouble) : 0.0f;
}

float receipt_read_amount(const cJSON* object, const char* key)
{
    return receipt_amount_value(receipt_member(object, key));
}

std::int64_t receipt_read_time(const cJSON* object, const char* key)
{
    const cJSON* value = receipt_member(object, key);
    if (!cJSON_IsNumber(value))
        return 0;
    // Out-of-range seconds would make the conversion undefined: they saturate instead.
    const double seconds = std::trunc(value->valuedouble);
    constexpr double limit = 9.2e18;
    if (std::isnan(seconds))
        return 0;
    if (seconds >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (seconds <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(seconds);
}

bool receipt_flag_value(const cJSON* value)
{
    return value != nullptr && !cJSON_IsFalse(value);
}

bool receipt_read_flag(const cJSON* object, const char* key)
{
    return receipt_flag_value(receipt_member(object, key));
}

std::tm receipt_local_time(std::int64_t seconds)
{
    std::tm local {};
    const auto time = static_cast<std::time_t>(seconds);
    if (localtime_r(&time, &local) == nullptr)
        local = std::tm {};
    return local;
}
