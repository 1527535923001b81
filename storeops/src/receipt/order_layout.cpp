/*
 * Turns a complete order into printer text. OrderLayout walks the order's parts in print order
 * inside copy() and renders each as lines straight onto one output string. Styles come from a
 * table picked by the style setting, and widths are measured against the column count.
 * receipt_layout_order works out the columns and the copy count, lays out one copy into its own
 * string and hands it to receipt_append_copies.
 */
#include "receipt/order_layout.h"

#include "receipt/barcode.h"
#include "receipt/format.h"
#include "receipt/phone_format.h"

#include <array>
#include <charconv>
#include <string_view>

namespace {

// Returned by receipt_layout_order when the width setting yields a negative column count.
constexpr int badWidth = -331;

// "x<count> " in `buffer`, or a single space when the item hides its quantity.
std::string_view quantityText(const receipt_item& item, std::array<char, 16>& buffer)
{
    if (!item.displayQuantity)
        return " ";
    buffer[0] = 'x';
    // to_chars writes after the 'x' and stops one byte short of the buffer, leaving room for the
    // space; quantity 12 gives "x12 ".
    char* end = std::to_chars(buffer.data() + 1, buffer.data() + buffer.size() - 1, item.quantity).ptr;
    *end++ = ' ';
    return std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

// Style of each receipt element, by the settings' "style".
enum StyleEntry {
    daySerialStyle = 0,
    titleStyle = 1,
    restaurantStyle = 2,
    paymentStyle = 3,
    bookingStyle = 4,
    remarkLabelStyle = 5,
    remarkStyle = 6,
    orderTimeStyle = 7,
    groupNameStyle = 9,
    itemStyle = 10,
    extraItemStyle = 11,
    amountStyle = 13,
    contactNameStyle = 14,
    contactPhoneStyle = 15,
    contactPlaceStyle = 16,
};
using StyleTable = std::array<unsigned, 17>;
constexpr StyleTable normalStyles = { 6, 1, 8, 6, 6, 1, 4, 1, 1, 1, 4, 1, 6, 6, 6, 6, 6 };
constexpr StyleTable smallStyles = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 6, 6, 6 };

StyleTable stylesFor(const std::string& style)
{
    if (style == "normal")
        return normalStyles;
    if (style == "small")
        return smallStyles;
    // Any other style setting gives 0 for every element.
    return StyleTable {};
}

int lineFeedsFor(const std::string& spacing)
{
    if (spacing == "small")
        return 3;
    if (spacing == "large")
        return 7;
    // Any other spacing gives 5.
    return 5;
}

bool isDoubleWidth(unsigned style)
{
    return style & receipt_style_double_width;
}

class OrderLayout
{
public:
    // The style setting is dereferenced here, so it must hold a value.
    OrderLayout(const receipt_document& document, int columns, std::string& out)
        : m_restaurant(document.restaurant)
        , m_order(document.order)
        , m_settings(document.settings)
        , m_styles(stylesFor(*document.settings.style))
        , m_columns(columns)
        , m_out(out)
    {
    }

    // One copy: header, body, footer, the feed between copies and a partial cut.
    void copy()
    {
        banner("青禾桌订单");
        blank();
        heading();
        blank();
        groups();
        amount();
        blank();
        contact();
        blank();
        barcode();
        banner("完");
        // The feed length comes from the spacing setting, which must hold a value.
        m_out += receipt_feed(lineFeedsFor(*m_settings.spacing));
        add(receipt_line_new(
            "\x1D\x56\x31", receipt_style_plain, receipt_align_left, std::nullopt, receipt_end_line_feed));
    }

private:
    unsigned style(StyleEntry entry) const { return m_styles[entry]; }

    bool paidOnline() const
    {
        // Only the payment "online" counts as paid; a missing payment does not.
        const receipt_text& payment = m_order.general->payment;
        return payment && *payment == "online";
    }

    void banner(const char* title)
    {
        // Each banner opens with "#" and the day serial, then the title in the title style.
        receipt_line line = receipt_line_new("#" + std::to_string(m_order.general->daySerial),
            style(daySerialStyle), receipt_align_centre, "*", receipt_end_line_feed);
        receipt_line_append(line, title, style(titleStyle));
        add(line);
    }

    // Restaurant, payment state, booking, order time and remark.
    void heading()
    {
        const receipt_general& general = *m_order.general;
        add(receipt_line_new(
            *m_restaurant.name, style(restaurantStyle), receipt_align_centre, " ", receipt_end_line_feed));
        blank();
        add(receipt_line_new(paidOnline() ? "--已在线支付--" : "--客户未付款--", style(paymentStyle),
            receipt_align_centre, " ", receipt_end_line_feed));
        if (general.booked) {
            const std::tm booked = receipt_local_time(general.bookedTime);
            add(receipt_line_new(receipt_printed("预订%02d:%02d送达", booked.tm_hour, booked.tm_min),
                style(bookingStyle), receipt_align_centre, " ", receipt_end_line_feed));
        }
        blank();
        const std::tm created = receipt_local_time(general.createdTime);
        // std::tm counts months from 0, hence the +1: a March order prints month 03.
        add(receipt_line_new(receipt_printed("[下单时间] %02d-%02d %02d:%02d", created.tm_mon + 1,
                                 created.tm_mday, created.tm_hour, created.tm_min),
            style(orderTimeStyle), receipt_align_left, " ", receipt_end_line_feed));
        // An empty remark prints no line, not even its label.
        if (general.remark && !general.remark->empty()) {
            receipt_line remark = receipt_line_new(
                "[备注] ", style(remarkLabelStyle), receipt_align_left, " ", receipt_end_line_feed);
            receipt_line_append(remark, *general.remark, style(remarkStyle));
            add(remark);
        }
    }

    void add(const receipt_line& line) { receipt_render_line(line, m_columns, m_out); }

    void blank()
    {
        add(receipt_line_new(
            std::string(), receipt_style_none, receipt_align_left, "", receipt_end_line_feed));
    }

    void groups()
    {
        for (const receipt_group& group : m_order.detail->groups) {
            const std::string type = group.type.value_or(std::string());
            // Discount groups print neither name nor items.
            if (type == "discount")
                continue;
            add(receipt_line_new(group.name.value_or(std::string()), style(groupNameStyle),
                receipt_align_centre, "-", receipt_end_line_feed));
            // Items of the extra group get their own style.
            const unsigned itemLineStyle = style(type == "extra" ? extraItemStyle : itemStyle);
            for (const receipt_item& item : group.items)
                itemLines(item, itemLineStyle, false);
        }
    }

    // Name on the left, quantity and amount right-aligned in the last seven columns; a name too long
    // for that gets a line of its own. The lines are put together in one reused text.
    void itemLines(const receipt_item& item, unsigned lineStyle, bool isAddition)
    {
        // Double-width styles change how the name, quantity and amount are measured.
        const bool doubled = isDoubleWidth(lineStyle);
        std::string& name = m_name;
        name.assign(isAddition ? "(+)" : "");
        if (item.name)
            name += *item.name;
        std::array<char, 16> quantityBuffer;
        const std::string_view quantity = quantityText(item, quantityBuffer);
        // The line shows the item's total, quantity times unit price in float: 3 at 12.5 gives
        // 37.5.
        const std::string amount = receipt_amount_text(static_cast<float>(item.quantity) * item.price);
        const int nameWidth = receipt_measure_text(name, doubled);
        const int quantityWidth = receipt_measure_text(quantity, doubled);
        const int amountWidth = receipt_measure_text(amount, doubled);

        std::string& text = m_text;
        text.clear();
        // For 32 columns, a name 10 wide fits (10 < 21). With quantity "x2 " 3 wide it gets 32 -
        // 10 - 3 - 7 = 12 spaces, so quantity and amount end the line.
        if (nameWidth < m_columns - 11) {
            text += name;
            receipt_append_spaces(text, m_columns - nameWidth - quantityWidth - 7);
        } else {
            // A longer name is rendered alone first, and the quantity line then opens with spaces
            // in its place.
            receipt_render_padded_text(name, lineStyle, m_columns, m_out);
            receipt_append_spaces(text, m_columns - quantityWidth - 7);
        }
        text += quantity;
        // The amount is right-aligned within its seven columns.
        receipt_append_spaces(text, 7 - amountWidth);
        text += amount;
        receipt_render_padded_text(text, lineStyle, m_columns, m_out);
        // Additions follow their item with the same style and a "(+)" prefix. The recursion comes
        // only after m_name and m_text are rendered, since it overwrites them.
        for (const receipt_item& addition : item.additions)
            itemLines(addition, lineStyle, true);
    }

    void amount()
    {
        add(receipt_line_new(
            std::string(), receipt_style_none, receipt_align_right, "-", receipt_end_line_feed));
        const unsigned amountLineStyle = style(amountStyle);
        const bool doubled = isDoubleWidth(amountLineStyle);
        const std::string label = paidOnline() ? "已付" : "应付";
        const std::string value = "￥" + receipt_amount_text(m_order.detail->accounting->receipt);
        const int used = receipt_measure_text(label, doubled) + receipt_measure_text(value, doubled);
        receipt_line line = receipt_line_new(
            label, amountLineStyle, receipt_align_left, std::nullopt, receipt_end_line_feed);
        // The gap is filled only when label and value leave room: with 32 columns and widths 4 and
        // 8, 20 spaces push the value to the right edge.
        if (used < m_columns)
            receipt_line_append(line, receipt_spaces(m_columns - used), receipt_style_plain);
        receipt_line_append(line, value, amountLineStyle);
        add(line);
    }

    void contact()
    {
        const receipt_contact& contact = *m_order.contact;
        const std::string type = m_order.general->type.value_or(std::string());
        // Order types other than these three print no contact lines.
        if (type == "waimai" || type == "phone") {
            if (contact.address && !contact.address->empty())
                add(receipt_line_new(*contact.address, style(contactPlaceStyle), receipt_align_left, " ",
                    receipt_end_line_feed));
            if (contact.name)
                add(receipt_line_new(*contact.name, style(contactNameStyle), receipt_align_left, std::nullopt,
                    receipt_end_line_feed));
            for (const receipt_text& phone : contact.phones) {
                // A phone for which receipt_format_phone returns nothing is left out.
                if (const receipt_text formatted = receipt_format_phone(phone))
                    add(receipt_line_new(*formatted, style(contactPhoneStyle), receipt_align_left, " ",
                        receipt_end_line_feed));
            }
        } else if (type == "dine") {
            const unsigned placeStyle = style(contactPlaceStyle);
            // The label line ends without a line feed, so the value printed next shares its line.
            add(receipt_line_new("桌号  ", placeStyle, receipt_align_left, " ", receipt_end_none));
            if (contact.tableNumber && !contact.tableNumber->empty())
                add(receipt_line_new(
                    *contact.tableNumber, placeStyle, receipt_align_left, " ", receipt_end_line_feed));
            add(receipt_line_new("人数  ", placeStyle, receipt_align_left, " ", receipt_end_none));
            // The people count always prints, 0 by default.
            add(receipt_line_new(std::to_string(contact.peopleCount), placeStyle, receipt_align_left, " ",
                receipt_end_line_feed));
        }
    }

    void barcode()
    {
        // Without the barcode setting, or with an id receipt_barcode_bytes cannot encode, nothing
        // prints here.
        if (!m_settings.barcode)
            return;
        // The order id is dereferenced; receipt_order_is_complete checks it.
        const std::optional<std::string> bytes = receipt_barcode_bytes(*m_order.id);
        if (!bytes)
            return;
        add(receipt_line_new(
            *bytes, receipt_style_plain, receipt_align_centre, std::nullopt, receipt_end_line_feed));
        add(receipt_line_new(
            std::string(), receipt_style_plain, receipt_align_left, std::nullopt, receipt_end_line_feed));
    }

    const receipt_restaurant& m_restaurant;
    const receipt_order& m_order;
    const receipt_settings& m_settings;
    const StyleTable m_styles;
    const int m_columns;
    std::string& m_out;
    // Scratch texts of the item lines, kept so that their memory serves every line.
    std::string m_name;
    std::string m_text;
};

} // namespace

int receipt_layout_order(const receipt_document& document, std::string& out)
{
    // A missing width is passed as an empty string, leaving receipt_columns to judge it.
    const int columns = receipt_columns(document.settings.width.value_or(std::string()));
    if (columns < 0)
        return badWidth;
    const int copies = document.settings.copies;
    // Zero or negative copies produce no output and still succeed.
    if (copies <= 0)
        return 0;

    std::string copy;
    // One copy is laid out once; every printed copy is the same text.
    OrderLayout(document, columns, copy).copy();

    receipt_append_copies(copy, copies, out);
    return 0;
}
