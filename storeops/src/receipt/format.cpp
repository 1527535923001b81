/*
 * Turns receipt lines into ESC/POS bytes. A line is measured in columns from the lead bytes of its
 * UTF-8 text, and the gap to the paper width becomes fill or spaces according to its alignment and
 * fill pattern. Each segment is wrapped in its style commands followed by a reset. Helpers build
 * fills, feeds and space runs and map paper widths to column counts; nothing is kept between
 * calls.
 */
#include "receipt/format.h"

#include <array>

namespace {

constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char LF = 0x0A;

void appendCommand(std::string& out, char prefix, char command, char value)
{
    out += prefix;
    out += command;
    out += value;
}

// Sets the print mode (emphasis) and the character size in one append: every styled segment starts
// with both and ends with both reset.
void appendModeAndSize(std::string& out, char emphasis, char size)
{
    const char commands[] = { ESC, '!', emphasis, GS, '!', size };
    out.append(commands, sizeof commands);
}

void renderSegment(std::string_view bytes, unsigned style, std::string& out)
{
    if (bytes.empty())
        return;
    // A style of none writes no opening style command, but the reset below is still appended after
    // every non-empty segment.
    if (style != receipt_style_none) {
        const char emphasis = (style & receipt_style_emphasized) ? 0x08 : 0x00;
        char size = 0x00;
        // Double width sets 0x10 and double height 0x01 of the size byte, so both together give
        // 0x11.
        if (style & receipt_style_double_width)
            size |= 0x10;
        if (style & receipt_style_double_height)
            size |= 0x01;
        appendModeAndSize(out, emphasis, size);
    }
    out += bytes;
    const char reset[] = { GS, '!', 0x00, ESC, '!', 0x00 };
    out.append(reset, sizeof reset);
}

// A character by its first byte: a lead byte of a multi-byte sequence takes two columns and the bytes
// its sequence claims; any other byte one column and itself. Looked up in tables, so that the mixed
// Chinese and ASCII of item lines take no branch per character.
constexpr std::array<unsigned char, 256> characterBytes = [] {
    std::array<unsigned char, 256> bytes {};
    for (unsigned lead = 0; lead < 256; ++lead)
        bytes[lead] = lead < 0xC0 || lead > 0xF7 ? 1 : lead <= 0xDF ? 2 : lead <= 0xEF ? 3 : 4;
    return bytes;
}();

constexpr std::array<unsigned char, 256> characterColumns = [] {
    std::array<unsigned char, 256> columns {};
    for (unsigned lead = 0; lead < 256; ++lead)
        columns[lead] = lead < 0xC0 || lead > 0xF7 ? 1 : 2;
    return columns;
}();

int measureLine(const receipt_line& line)
{
    int columns = 0;
    for (const receipt_segment& segment : line.segments)
        columns += receipt_measure_text(segment.bytes, segment.style & receipt_style_double_width);
    return columns;
}

} // namespace

receipt_line receipt_line_new(std::string text, unsigned style, receipt_alignment alignment,
    std::optional<std::string> fillPattern, receipt_end_mode endMode)
{
    receipt_line line;
    line.segments.push_back(receipt_segment { std::move(text), style });
    line.alignment = alignment;
    line.fillPattern = std::move(fillPattern);
    line.endMode = endMode;
    return line;
}

void receipt_line_append(receipt_line& line, std::string bytes, unsigned style)
{
    line.segments.push_back(receipt_segment { std::move(bytes), style });
}

void receipt_render_line(const receipt_line& line, int columns, std::string& out)
{
    // Only lines without a fill pattern send the alignment command; padded lines rely on their own
    // fill.
    if (!line.fillPattern)
        appendCommand(out, ESC, 'a', static_cast<char>(line.alignment));

    const int measure = measureLine(line);
    // Negative when the text is wider than the paper; then no side gets fill or spaces.
    const int padding = columns - measure;

    if (line.alignment == receipt_align_right && line.fillPattern && padding > 0)
        out += receipt_fill(*line.fillPattern, padding, true);

    std::string centreRight;
    if (line.alignment == receipt_align_centre && line.fillPattern && padding > 0) {
        // Each filled side keeps one space next to the text: 32 columns and 10 measured give 22,
        // split 11 and 11, so 10 fill bytes and a space on each side.
        const int left = padding / 2;
        const int right = padding - left;
        if (left > 0)
            out += receipt_fill(*line.fillPattern, left - 1, true) + ' ';
        if (right > 0)
            centreRight = ' ' + receipt_fill(*line.fillPattern, right - 1, false);
    }

    for (const receipt_segment& segment : line.segments)
        renderSegment(segment.bytes, segment.style, out);

    // Left lines pad with spaces whether or not they have a fill pattern; right and centre lines
    // without one get no padding.
    if (line.alignment == receipt_align_left && padding > 0)
        out += receipt_spaces(padding);
    out += centreRight;

    if (line.endMode == receipt_end_line_feed)
        out += LF;
}

void receipt_render_padded_text(std::string_view text, unsigned style, int columns, std::string& out)
{
    renderSegment(text, style, out);
    // No alignment command here, matching a line with the fill pattern " "; a negative count
    // appends nothing.
    receipt_append_spaces(out, columns - receipt_measure_text(text, style & receipt_style_double_width));
    out += LF;
}

int receipt_measure_text(const char* bytes, std::size_t length, bool doubleWidth)
{
    int columns = 0;
    std::size_t position = 0;
    while (position < length) {
        const auto lead = static_cast<unsigned char>(bytes[position]);
        // A sequence cut off at the end steps past the length and ends the loop; "a" plus one
        // three-byte character measures 3, or 6 in double width.
        position += characterBytes[lead];
        columns += characterColumns[lead];
    }
    return doubleWidth ? columns * 2 : columns;
}

int receipt_measure_text(std::string_view text, bool doubleWidth)
{
    return receipt_measure_text(text.data(), text.size(), doubleWidth);
}

std::string receipt_fill(const std::string& pattern, int count, bool fromRight)
{
    if (count <= 0 || pattern.empty())
        return std::string();
    std::string filled(static_cast<std::size_t>(count), ' ');
    const std::size_t size = filled.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char byte = pattern[i % pattern.size()];
        // The pattern "-=" over 4 bytes gives "-=-=" from the left and "=-=-" from the right, so
        // the pattern's first byte sits nearest the text.
        filled[fromRight ? size - 1 - i : i] = byte;
    }
    return filled;
}

std::string receipt_feed(int count)
{
    return count > 0 ? std::string(static_cast<std::size_t>(count), LF) : std::string();
}

int receipt_columns(const std::string& width)
{
    if (width == "58mm")
        return 32;
    if (width == "80mm")
        return 48;
    return -1;
}

std::string receipt_spaces(int count)
{
    return count > 0 ? std::string(static_cast<std::size_t>(count), ' ') : std::string();
}

void receipt_append_spaces(std::string& out, int count)
{
    if (count > 0)
        out.append(static_cast<std::size_t>(count), ' ');
}

void receipt_append_copies(const std::string& copy, int copies, std::string& out)
{
    // Reserves once for all copies; a zero or negative count reserves nothing extra and appends
    // nothing.
    out.reserve(out.size() + copy.size() * static_cast<std::size_t>(copies > 0 ? copies : 0));
    for (int i = 0; i < copies; ++i)
        out += copy;
}
