#include "support/receipt_call.h"
#include "support/shanghai_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Cuts at each newline and keeps only complete lines, so any text after the last newline is
// dropped; for example "a\nb" gives just {"a"}.
std::vector<std::string> rows(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = bytes.find('\n'); end != std::string::npos; end = bytes.find('\n', start)) {
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The row's text between its style commands.
std::string text(const std::string& row)
{
    // Skips the first six bytes and stops before the next two-byte sequence searched for from
    // there. When that sequence is absent, find returns npos and substr keeps the rest of the row.
    return row.substr(6, row.find("\x1D\x21", 6) - 6);
}

class SummaryLayout : public ShanghaiTime
{
protected:
    // digest and items are spliced in as raw JSON text without escaping, so callers must pass
    // valid JSON fragments. A non-zero result code fails the test, but the bytes are still
    // returned so later checks report what was printed.
    static std::string summary(
        const std::string& digest, const std::string& items, const char* width = "58mm")
    {
        const std::string input = R"({"beginTime": 1699981500, "endTime": 1700000000, "digest": )" + digest
            + R"(, "items": )" + items + "}";
        const std::string settings = std::string(R"({"number_of_copies": 1, "width": ")") + width + "\"}";
        const ReceiptResult result
            = formatReceipt(ReceiptEntry::summary, R"({"name": "r"})", input.c_str(), settings.c_str());
        EXPECT_EQ(result.code, 0);
        return result.bytes;
    }
};

TEST_F(SummaryLayout, ReceivableEndsAtColumnFifteenWithAndWithoutMark)
{
    const std::string items = R"([
        {"daySn": 8, "createdTime": 1699981500, "status": "v", "payment": "online",
         "accounting": {"receivable": 12, "receipt": 7.5}},
        {"daySn": 108, "createdTime": 1700000000, "status": "v", "payment": "cash",
         "accounting": {"receivable": 3.25, "receipt": 3}}])";
    const std::vector<std::string> lines = rows(summary(R"({"orderCount": 2})", items));
    // Guards the indexing below, which reads rows up to index 8.
    ASSERT_GT(lines.size(), 9u);
    EXPECT_EQ(text(lines[5]), "流水号     应收     实收    时间");
    EXPECT_EQ(text(lines[7]), "   8(!)      12     7.50    1:05");
    EXPECT_EQ(text(lines[8]), " 108       3.25        3    6:13");
    EXPECT_EQ(text(lines[2]), "开始时间：2023-11-15  1:05");
}

// The discount line only appears below minus one cent: -0.005 and 0 print none, while -0.02 prints
// one. The amount is shown unsigned with two decimals, so -3.5 becomes 3.50, and here the
// receivable prints as 12.00 rather than the bare 12 used in order rows.
TEST_F(SummaryLayout, DiscountLineOnlyBelowMinusOneCent)
{
    const auto hasDiscount = [this](const char* discount) {
        return summary(std::string(R"({"receivable": 12, "discount": )") + discount + "}", "[]")
                   .find("减免：")
            != std::string::npos;
    };
    EXPECT_FALSE(hasDiscount("-0.005"));
    EXPECT_FALSE(hasDiscount("0"));
    EXPECT_TRUE(hasDiscount("-0.02"));
    const std::string bytes = summary(R"({"receivable": 12, "discount": -3.5})", "[]");
    EXPECT_NE(bytes.find("  - 减免：3.50"), std::string::npos);
    EXPECT_NE(bytes.find("应收：12.00"), std::string::npos);
}

TEST_F(SummaryLayout, EmptyOrderListPrintsTwoRulesInARow)
{
    // At 80mm width with no orders, rows 6 and 7 are the same rule. Each rule is 48 bytes long and
    // starts with "- ", so no order row appears between them.
    const std::vector<std::string> lines = rows(summary("{}", "[]", "80mm"));
    ASSERT_GT(lines.size(), 7u);
    EXPECT_EQ(lines[6], lines[7]);
    EXPECT_EQ(lines[7].size(), 48u);
    EXPECT_EQ(lines[7].substr(0, 2), "- ");
}

} // namespace
