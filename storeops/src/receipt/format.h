#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The bottom layer of the receipt library: receipt lines, their column measure and the ESC/POS
// bytes they become. Text stays UTF-8 here; the printer code converts it to the printer's code page.
// Everything runs on the caller's thread and keeps no state between calls.

// Style bits of a piece of text. A style of 0 sends no style command at all.
enum : unsigned {
    receipt_style_none = 0,
    receipt_style_plain = 1,
    receipt_style_double_width = 2,
    receipt_style_double_height = 4,
    receipt_style_emphasized = 8,
};

enum receipt_alignment { receipt_align_left = 0, receipt_align_centre = 1, receipt_align_right = 2 };

enum receipt_end_mode { receipt_end_none = 0, receipt_end_line_feed = 2 };

// One piece of text of a line; empty bytes render to nothing.
struct receipt_segment
{
    std::string bytes;
    unsigned style = receipt_style_none;
};

struct receipt_line
{
    std::vector<receipt_segment> segments;
    receipt_alignment alignment = receipt_align_left;
    // Absent: the printer aligns the line (ESC a). Present, even empty: the line pads itself.
    std::optional<std::string> fillPattern;
    receipt_end_mode endMode = receipt_end_line_feed;
};

receipt_line receipt_line_new(std::string text, unsigned style, receipt_alignment alignment,
    std::optional<std::string> fillPattern, receipt_end_mode endMode);
void receipt_line_append(receipt_line& line, std::string bytes, unsigned style);

// Appends the line's bytes for a paper of `columns` columns to `out`.
void receipt_render_line(const receipt_line& line, int columns, std::string& out);

// The bytes of the most common line, one left-aligned text padded with spaces (the fill pattern " ")
// and ended by a line feed, written straight into `out`: the same as receipt_render_line gives for
// that line, without building it first.
void receipt_render_padded_text(std::string_view text, unsigned style, int columns, std::string& out);

// Printer columns of UTF-8 bytes: one per ASCII or stray byte, two per multi-byte character.
int receipt_measure_text(const char* bytes, std::size_t length, bool doubleWidth);
int receipt_measure_text(std::string_view text, bool doubleWidth);

// `count` bytes of the pattern repeated; from the right, the repetition is anchored at the right end.
std::string receipt_fill(const std::string& pattern, int count, bool fromRight);

std::string receipt_feed(int count);

// 32 for "58mm", 48 for "80mm", -1 for any other width text.
int receipt_columns(const std::string& width);

// Appends `copy` to `out` `copies` times.
void receipt_append_copies(const std::string& copy, int copies, std::string& out);

// `count` spaces; nothing when count is zero or less.
std::string receipt_spaces(int count);
void receipt_append_spaces(std::string& out, int count);
