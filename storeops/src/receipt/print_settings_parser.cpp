#include "receipt/print_settings_parser.h"

#include "receipt/json_reader.h"

namespace {

constexpr int badWidth = -331;
constexpr int badStyle = -332;
constexpr int tooManyCopies = -333;

// Every member of a settings text counts, a repeated one too: the last good value stays.
enum SettingsKey { width, style, copies, spacing, barcode };
const std::array<std::string_view, 5> settingsKeys { "width", "style", "number_of_copies",
    "lines_between_copies", "isPrintBarcodeEnabled" };

// Reads the receipt width; badWidth unless it is one the printers take.
int readWidth(receipt_json_reader& reader, receipt_text& width)
{
    width = reader.text();
    return width && (*width == "58mm" || *width == "80mm") ? 0 : badWidth;
}

int readStyle(receipt_json_reader& reader, receipt_text& style)
{
    style = reader.text();
    return style && (*style == "normal" || *style == "small") ? 0 : badStyle;
}

// Reads "number_of_copies"; a count past receipt_max_copies is refused before anything is laid out.
int readCopies(receipt_json_reader& reader, int& copies)
{
    copies = reader.integer();
    return copies > receipt_max_copies ? tooManyCopies : 0;
}

// Walks the members of a settings text: width and copies are checked here, `other` reads the rest of a
// member's kind (0 or an error code). Reading stops at the first error.
template <typename Settings, typename Other>
int readSettingsMembers(receipt_json_reader& reader, Settings& settings, Other other)
{
    const receipt_json_keys keys(settingsKeys);
    int code = 0;
    reader.members([&](std::string_view key) {
        if (code != 0)
            return;
        const std::size_t which = keys.find(key);
        if (which == width)
            code = readWidth(reader, settings.width);
        else if (which == copies)
            code = readCopies(reader, settings.copies);
        else
            code = other(which);
    });
    return code;
}

} // namespace

int receipt_read_settings(receipt_json_reader& reader, receipt_settings& settings)
{
    return readSettingsMembers(reader, settings, [&](std::size_t which) {
        switch (which) {
        case style:
            return readStyle(reader, settings.style);
        case spacing:
            settings.spacing = reader.text();
            break;
        case barcode:
            settings.barcode = reader.flag();
            break;
        }
        return 0;
    });
}

int receipt_read_summary_settings(receipt_json_reader& reader, receipt_summary_settings& settings)
{
    // The summary takes only the width and the count of copies; other members are passed over.
    return readSettingsMembers(reader, settings, [](std::size_t) { return 0; });
}
