/*
 * Lays out a period summary receipt. A single copy is rendered into a scratch string through
 * SummaryLayout, which writes every line at the receipt's column count, and receipt_append_copies
 * then repeats that copy into the output. The table columns come from one of two width sets chosen
 * by the column count, and each order row is built into one reused string. The restaurant name,
 * the digest and every order's accounting are dereferenced without a check, so the layout expects
 * a document that receipt_read_summary_document accepted.
 */
#include "receipt/summary_layout.h"

#include "receipt/format.h"

#include <array>
#include <string_view>

namespace {

constexpr int badWidth = -331;

// Widths of the columns serial, receivable, receipt and time.
using ColumnWidths = std::array<int, 4>;
// The widths of the narrow set add up to 32 columns and those of the wide set to 48.
constexpr ColumnWidths narrowColumns = { 6, 9, 9, 8 };
constexpr ColumnWidths wideColumns = { 7, 14, 14, 13 };

int measure(std::string_view text)
{
    return receipt_measure_text(text, false);
}

std::string periodText(const char* format, std::int64_t seconds)
{
    const std::tm time = receipt_local_time(seconds);
    return receipt_printed(
        format, time.tm_year + 1900, time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min);
}

// Each title ends at the right edge of its column.
std::string headerRow(const ColumnWidths& widths)
{
    const std::array<const char*, 4> titles = { "流水号", "应收", "实收", "时间" };
    std::string row;
    for (std::size_t i = 0; i < titles.size(); ++i)
        row += receipt_spaces(widths[i] - measure(titles[i])) + titles[i];
    return row;
}

// The serial ends two columns before its column does, so that the online mark "(!)" fits behind it;
// the amounts and the time end at the right edges of their columns. Written into `row`, whose memory
// serves every row.
void orderRow(const receipt_summary_order& order, const ColumnWidths& widths, std::string& row)
{
    const std::string serial = std::to_string(order.daySerial);
    // A missing payment counts as not online. The mark's length is subtracted again by the padding
    // before the receivable.
    const std::string_view mark = order.payment && *order.payment == "online" ? "(!)" : "";
    const std::string receivable = receipt_amount_text(order.accounting->receivable);
    const std::string receipt = receipt_amount_text(order.accounting->receipt);
    const std::tm created = receipt_local_time(order.createdTime);
    const std::string time = receipt_printed("%2d:%02d", created.tm_hour, created.tm_min);
    const int markLength = static_cast<int>(mark.size());
    row.clear();
    receipt_append_spaces(row, widths[0] - measure(serial) - 2);
    row += serial;
    row += mark;
    // The +2 returns the two columns held back behind the serial, and markLength removes what the
    // mark used, so the receivable always ends at widths[0] + widths[1]. In the narrow set, serial
    // 12 with the mark gives 2 spaces, "12(!)", 3 spaces and "12.50", ending at column 15; without
    // the mark it gives 4 spaces, "12", 6 spaces and "12.50", also ending at column 15.
    receipt_append_spaces(row, widths[1] - markLength - measure(receivable) + 2);
    row += receivable;
    receipt_append_spaces(row, widths[2] - measure(receipt));
    row += receipt;
    receipt_append_spaces(row, widths[3] - measure(time));
    row += time;
}

class SummaryLayout
{
public:
    SummaryLayout(int columns, std::string& out)
        : m_columns(columns)
        , m_out(out)
    {
    }

    void text(std::string_view text)
    {
        receipt_render_padded_text(text, receipt_style_plain, m_columns, m_out);
    }

    void rule()
    {
        receipt_render_line(receipt_line_new(std::string(), receipt_style_none, receipt_align_right, " -",
                                receipt_end_line_feed),
            m_columns, m_out);
    }

private:
    const int m_columns;
    std::string& m_out;
};

void digestLines(const receipt_digest& digest, SummaryLayout& layout)
{
    layout.text(receipt_printed("订单数：%d", digest.orderCount));
    layout.text(receipt_printed("  - 有效订单：%d", digest.validOrderCount));
    layout.text(receipt_printed("  - 无效订单：%d", digest.invalidOrderCount));
    layout.text(
        receipt_printed("应收：%s", receipt_printed("%.2f", static_cast<double>(digest.receivable)).c_str()));
    // Only a discount more than one cent below zero gets a line, and it is printed without its
    // sign: -3.5 prints 3.50, while 0 or -0.005 print no line.
    if (digest.discount < -0.01)
        layout.text(receipt_printed(
            "  - 减免：%s", receipt_printed("%.2f", static_cast<double>(-digest.discount)).c_str()));
    layout.text(receipt_printed(
        "  - 实收：%s", receipt_printed("%.2f", static_cast<double>(digest.receipt)).c_str()));
    layout.text(receipt_printed(
        "    - 现金支付：%s", receipt_printed("%.2f", static_cast<double>(digest.cashReceipt)).c_str()));
    layout.text(receipt_printed(
        "    - 在线支付：%s", receipt_printed("%.2f", static_cast<double>(digest.onlineReceipt)).c_str()));
}

} // namespace

int receipt_layout_summary(const receipt_summary_document& document, std::string& out)
{
    const int columns = receipt_columns(document.settings.width.value_or(std::string()));
    if (columns < 0)
        return badWidth;
    const int copies = document.settings.copies;
    // Zero or negative copies return success with nothing appended, but only after the width has
    // been checked.
    if (copies <= 0)
        return 0;
    // Any column count other than 32 uses the wide set.
    const ColumnWidths& widths = columns == 32 ? narrowColumns : wideColumns;
    const receipt_summary& summary = document.summary;

    std::string copy;
    SummaryLayout layout(columns, copy);
    layout.text(*document.restaurant.name);
    layout.text("有效订单汇总");
    layout.text(periodText("开始时间：%d-%02d-%02d %2d:%02d", summary.beginTime));
    layout.text(periodText("截止时间：%d-%02d-%02d %2d:%02d", summary.endTime));
    layout.rule();
    layout.text(headerRow(widths));
    layout.rule();
    std::string row;
    for (const receipt_summary_order& order : summary.orders) {
        orderRow(order, widths, row);
        layout.text(row);
    }
    layout.rule();
    digestLines(*summary.digest, layout);
    layout.rule();
    layout.text("(!)为在线支付订单");
    layout.text("减免含青禾桌补贴及商家自担两部分");
    // The line feeds go at the end of the single copy, so every copy that receipt_append_copies
    // repeats ends with them.
    copy += receipt_feed(document.settings.lineFeeds);

    receipt_append_copies(copy, copies, out);
    return 0;
}
