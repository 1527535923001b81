/*
 * Tests the receipt library's layout building blocks: column measuring, pattern fill, paper
 * widths, line rendering with alignment, padding and style bytes, padded text, and amount text.
 * Lines are built with receipt_line_new and receipt_line_append and written by receipt_render_line
 * into an output string, which it appends to. Amount text is checked against printf's digits over
 * every cent within ±2000, cent-half edge cases and 200000 random bit patterns.
 */
#include "receipt/accounting.h"
#include "receipt/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The runs the renderer writes before style-1 text and after every text segment.
const std::string plainOn("\x1B\x21\x00\x1D\x21\x00", 6);
const std::string styleOff("\x1D\x21\x00\x1B\x21\x00", 6);

struct MeasureCase
{
    std::string bytes;
    bool doubleWidth;
    int columns;
};

TEST(ReceiptMeasure, CountsColumnsByLeadByte)
{
    // A multi-byte character counts two columns whatever its length, while a stray continuation
    // byte or a zero byte counts one. doubleWidth doubles the total: "￥12.50" is 2 + 5 = 7,
    // doubled to 14.
    const MeasureCase cases[] = {
        { "青禾桌订单", false, 10 },
        { "#12", true, 6 },
        { "ab", false, 2 },
        { "\xC3\xA9", false, 2 },
        { "\xF0\x9F\x98\x80", false, 2 },
        { "\x80", false, 1 },
        { std::string("a\0b", 3), false, 3 },
        { "\xFF\xF8", false, 2 },
        { "￥12.50", true, 14 },
        { "", true, 0 },
    };
    for (const MeasureCase& c : cases)
        EXPECT_EQ(receipt_measure_text(c.bytes, c.doubleWidth), c.columns) << c.bytes;
}

TEST(ReceiptMeasure, StopsAtTheGivenLengthEvenInsideACharacter)
{
    // Four bytes of "青禾" are the whole first character (2 columns) and the lead byte of the
    // second, which still counts its 2.
    EXPECT_EQ(receipt_measure_text("青禾", 4, false), 4);
}

TEST(ReceiptFill, RepeatsThePatternFromEitherEnd)
{
    // With false the pattern runs from the first column; with true its first character lands in
    // the last column and it repeats leftwards, so " -" over 4 columns reads "- - ".
    EXPECT_EQ(receipt_fill("ab", 5, false), "ababa");
    EXPECT_EQ(receipt_fill("ab", 5, true), "ababa");
    EXPECT_EQ(receipt_fill(" -", 4, true), "- - ");
    EXPECT_EQ(receipt_fill(" -", 3, true), " - ");
    EXPECT_EQ(receipt_fill("*", 0, false), "");
    EXPECT_EQ(receipt_fill("", 4, false), "");
}

TEST(ReceiptColumns, KnowsTwoPaperWidths)
{
    // Only these two widths are known; any other text, including empty, gives -1.
    EXPECT_EQ(receipt_columns("58mm"), 32);
    EXPECT_EQ(receipt_columns("80mm"), 48);
    EXPECT_EQ(receipt_columns("76mm"), -1);
    EXPECT_EQ(receipt_columns(""), -1);
}

std::string rendered(const receipt_line& line, int columns)
{
    // The render call appends, so starting from an empty string yields just this line.
    std::string out;
    receipt_render_line(line, columns, out);
    return out;
}

struct RenderCase
{
    const char* name;
    receipt_line line;
    std::string bytes;
};

TEST(ReceiptRenderLine, AlignsPadsAndStyles)
{
    const std::string x31(31, 'x');
    const std::string x30(30, 'x');
    const std::string x25(25, 'x');
    // Centring splits the gap with the extra column on the right and a space next to the text on
    // each side, the pattern filling beyond. For 25 of 32 the gap of 7 gives "** " on the left and
    // " ***" on the right. Without a pattern, a short prefix replaces the padding, though an empty
    // text still gets 32 spaces. Text wider than the paper is neither padded nor cut, and "#7" at
    // style 6|8 measures 4 columns, leaving 28.
    const RenderCase cases[] = {
        { "left pads to the width",
            receipt_line_new("abc", 1, receipt_align_left, " ", receipt_end_line_feed),
            plainOn + "abc" + styleOff + std::string(29, ' ') + "\n" },
        { "centre 31 of 32", receipt_line_new(x31, 0, receipt_align_centre, "*", receipt_end_line_feed),
            x31 + styleOff + " \n" },
        { "centre 30 of 32", receipt_line_new(x30, 0, receipt_align_centre, "*", receipt_end_line_feed),
            " " + x30 + styleOff + " \n" },
        { "centre 25 of 32", receipt_line_new(x25, 0, receipt_align_centre, "*", receipt_end_line_feed),
            "** " + x25 + styleOff + " ***\n" },
        { "centre without pattern",
            receipt_line_new("ab", 0, receipt_align_centre, std::nullopt, receipt_end_none),
            "\x1B\x61\x01"
            "ab" + styleOff },
        { "wider than the paper",
            receipt_line_new(std::string(40, 'y'), 0, receipt_align_left, " ", receipt_end_none),
            std::string(40, 'y') + styleOff },
        { "rule", receipt_line_new("", 0, receipt_align_right, "-", receipt_end_line_feed),
            std::string(32, '-') + "\n" },
        { "dotted rule", receipt_line_new("", 0, receipt_align_right, " -", receipt_end_line_feed),
            receipt_fill(" -", 32, true) + "\n" },
        { "blank line", receipt_line_new("", 0, receipt_align_left, "", receipt_end_line_feed),
            std::string(32, ' ') + "\n" },
        { "blank line without pattern",
            receipt_line_new("", 1, receipt_align_left, std::nullopt, receipt_end_line_feed),
            std::string("\x1B\x61\x00", 3) + std::string(32, ' ') + "\n" },
        { "double size and emphasis",
            receipt_line_new("#7", 6 | 8, receipt_align_left, " ", receipt_end_none),
            "\x1B\x21\x08\x1D\x21\x11#7" + styleOff + std::string(28, ' ') },
        { "double height", receipt_line_new("a", 4, receipt_align_right, "", receipt_end_none),
            std::string("\x1B\x21\x00\x1D\x21\x01", 6) + "a" + styleOff },
    };
    for (const RenderCase& c : cases)
        EXPECT_EQ(rendered(c.line, 32), c.bytes) << c.name;
    // With 32 columns, an even count, the right-anchored dotted rule begins "- ".
    EXPECT_EQ(receipt_fill(" -", 32, true).substr(0, 2), "- ");
}

TEST(ReceiptRenderLine, SegmentsKeepTheirOwnStyles)
{
    receipt_line line = receipt_line_new("a", 1, receipt_align_left, std::nullopt, receipt_end_line_feed);
    // An empty segment writes no bytes even with its own style; "b" at style 2 takes two columns,
    // so 1 + 2 + 1 space fills 4.
    receipt_line_append(line, "", 6);
    receipt_line_append(line, "b", 2);
    EXPECT_EQ(rendered(line, 4),
        std::string("\x1B\x61\x00", 3) + plainOn + "a" + styleOff + std::string("\x1B\x21\x00\x1D\x21\x10", 6)
            + "b" + styleOff + " \n");
}

TEST(ReceiptRenderLine, PaddedTextIsTheLeftLineWithASpaceFill)
{
    const std::string texts[] = { "", "abc", "青禾桌订单", std::string(40, 'x'), "\xE6",
        "a\xE6"
        "b",
        "\x80\x80" };
    // Texts include broken UTF-8 and widths narrower than the text, and the output must keep what
    // was already in it.
    for (const std::string& text : texts) {
        for (const unsigned style : { 0u, 1u, 2u, 4u, 6u, 8u }) {
            for (const int columns : { 3, 32, 48 }) {
                std::string out = "before";
                receipt_render_padded_text(text, style, columns, out);
                EXPECT_EQ(out,
                    "before"
                        + rendered(
                            receipt_line_new(text, style, receipt_align_left, " ", receipt_end_line_feed),
                            columns))
                    << text << " " << style << " " << columns;
            }
        }
    }
}

struct AmountCase
{
    float amount;
    const char* text;
};

TEST(ReceiptAmountText, ShowsCentsOnlyForAFraction)
{
    // Cents appear only when the fraction exceeds 0.0001 in size, so 3.00004 prints "3", while
    // -0.00005 keeps its sign as "-0".
    const AmountCase cases[] = {
        { 12.5f, "12.50" },
        { 3.00004f, "3" },
        { 7.0f, "7" },
        { -2.5f, "-2.50" },
        { 0.0f, "0" },
        { 0.01f, "0.01" },
        { 19.99f, "19.99" },
        { 12.0f, "12" },
        { 1234567.0f, "1234567" },
        { -0.00005f, "-0" },
    };
    for (const AmountCase& c : cases)
        EXPECT_EQ(receipt_amount_text(c.amount), c.text) << c.amount;
}

// The digits printf's "%.2f" / "%.0f" give for the amount widened to double.
std::string printfAmount(float amount)
{
    // The same 0.0001 threshold as receipt_amount_text, so only the digits are compared.
    const float fraction = amount - std::trunc(amount);
    const bool hasFraction = fraction > 0.0001f || fraction < -0.0001f;
    char text[128];
    std::snprintf(text, sizeof text, hasFraction ? "%.2f" : "%.0f", static_cast<double>(amount));
    return text;
}

TEST(ReceiptAmountText, MatchesPrintfDigits)
{
    std::vector<float> amounts;
    // Every cent up to 2000 either way, the exact binary halves of a cent (ties round to even), and
    // amounts on both sides of the quick conversion's limit.
    for (int cents = -200000; cents <= 200000; ++cents)
        amounts.push_back(static_cast<float>(cents) / 100.0f);
    for (int eighths = -800; eighths <= 800; ++eighths)
        amounts.push_back(static_cast<float>(eighths) / 8.0f + 0.005f);
    for (const float amount : { 0.125f, 0.375f, 2.675f, 1.005f, 1e14f, 9.99e14f, 1e15f, 3e15f, -1e16f,
             -0.004f, 0.0049999f, 16777215.5f, 8388607.5f })
        amounts.push_back(amount);
    // A fixed seed keeps the random amounts the same on every run.
    std::mt19937 random(16);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 200000; ++i) {
        const std::uint32_t pattern = bits(random);
        float amount = 0;
        // Random bit patterns also reach NaNs, infinities and huge values.
        std::memcpy(&amount, &pattern, sizeof amount);
        amounts.push_back(amount);
    }
    // ASSERT stops at the first mismatch instead of reporting hundreds of thousands.
    for (const float amount : amounts)
        ASSERT_EQ(receipt_amount_text(amount), printfAmount(amount)) << amount;
}

} // namespace
