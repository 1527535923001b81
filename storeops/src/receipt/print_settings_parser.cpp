#include "print_settings_parser.h"

#include <cstring>

namespace {

constexpr int badWidth = -331;
constexpr int badStyle = -332;
constexpr int tooManyCopies = -333;

bool isKey(const cJSON* member, const char* key)
{
    return member->string != nullptr && std::strcmp(member->string, key) == 0;
}

// Reads the receipt width; badWidth unless it is one the printers take.
int readWidth(const cJSON* member, receipt_text& width)
{
    width = receipt_text_value(member);
    return width && (*width == "58mm" || *width == "80mm") ? 0 : badWidth;
}

bool isKnownStyle(const receipt_text& style)
{
    return style && (*style == "normal" || *style == "small");
}

// Reads "number_of_copies"; a count past receipt_max_copies is refused before anything is laid out.
int readCopies(const cJSON* member, int& copies)
{
    copies = cJSON_IsNumber(member) ? member->valueint : 0;
    return copies > receipt_max_copies ? tooManyCopies : 0;
}

} // namespace

int receipt_read_settings(const cJSON* object, receipt_settings& settings)
{
    if (!cJSON_IsObject(object))
        return 0;
    const cJSON* member = nullptr;
    cJSON_ArrayForEach(member, object)
    {
        if (isKey(member, "width")) {
            if (const int result = readWidth(member, settings.width))
                return result;
        } else if (isKey(member, "style")) {
            settings.style = receipt_text_value(member);
            if (!isKnownStyle(settings.style))
                return badStyle;
        } else if (isKey(member, "number_of_copies")) {
            if (const int result = readCopies(member, settings.copies))
                return result;
        } else if (isKey(member, "lines_between_copies")) {
            settings.spacing = receipt_text_value(member);
        } else if (isKey(member, "isPrintBarcodeEnabled")) {
            settings.barcode = !cJSON_IsFalse(member);
        }
    }
    return 0;
}

int receipt_read_summary_settings(const cJSON* object, receipt_summary_settings& settings)
{
    if (!cJSON_IsObject(object))
        return 0;
    const cJSON* member = nullptr;
    cJSON_ArrayForEach(member, object)
    {
        if (isKey(member, "width")) {
            if (const int result = readWidth(member, settings.width))
                return result;
        } else if (isKey(member, "number_of_copies")) {
            if (const int result = readCopies(member, settings.copies))
                return result;
        }
    }
    return 0;
}
