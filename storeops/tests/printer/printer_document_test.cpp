/*
 * Tests Printer::buildDocument, which turns receipt bytes into the bytes a printer is sent, and a
 * print through a spooler queue whose device is a loopback listener. The build cases pin the
 * converted bytes, the NUL added at the end, and the text used for characters outside the target
 * set. The spooler test formats an order, prints the built document with printDocBySysPrinter,
 * checks the listener got exactly those bytes, and waits for the callback to report done.
 */
#include "support/core_application.h"

#include <storeops/print_cmd_formater.h>
#include <storeops/printer/printer.h>

#include <testsupport/cups_test.h>
#include <testsupport/loopback_printer.h>
#include <testsupport/raw_print_queue.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

using hostos::print::Document;
using storeops::Printer;
using toolbox::utility_structs::PrinterInfo;

namespace {

QByteArray bytesOf(const Document& document)
{
    // content and contentLength are read together, so NULs inside the document survive the copy.
    return QByteArray(static_cast<const char*>(document.content()), document.contentLength());
}

class PrinterDocumentTest : public ::testing::Test
{
protected:
    // Runs once before the suite's first test, so every test has the core application it needs.
    static void SetUpTestSuite() { ensureCoreApplication(); }
};

TEST_F(PrinterDocumentTest, BuildDocument)
{
    struct Case
    {
        const char* name;
        QByteArray receipt;
        QByteArray document;
    };
    // Each document ends with one added NUL, even for an empty receipt; NULs and command bytes
    // below 0x80 inside the receipt pass unchanged.
    const Case cases[] = {
        { "every NUL stays and one follows", QByteArray("A\0B", 3), QByteArray("A\0B\0", 4) },
        { "trailing NUL", QByteArray("A\0", 2), QByteArray("A\0\0", 3) },
        { "empty", QByteArray(), QByteArray("\0", 1) },
        { "GB2312 character in GBK", QByteArray("中"), QByteArray("\xD6\xD0\0", 3) },
        { "full-width yuan sign", QByteArray("￥"), QByteArray("\xA3\xA4\0", 3) },
        { "job name", QByteArray("青禾桌订单"),
            QByteArray("\xC7\xE0\xBA\xCC\xD7\xC0\xB6\xA9\xB5\xA5\0", 11) },
        { "traditional becomes simplified", QByteArray("訂單"), QByteArray("\xB6\xA9\xB5\xA5\0", 5) },
        { "ESC/POS commands below 0x80", QByteArray("\x1B@\x1B\x61\x01\x1D\x56\x42\0", 9),
            QByteArray("\x1B@\x1B\x61\x01\x1D\x56\x42\0\0", 10) },
        { "outside GB2312 with a reading", QByteArray("\xE3\x90\x80"), QByteArray("qiu\0", 4) },
        { "outside GB2312 without a reading", QByteArray("\xEE\x80\x80"), QByteArray("(*)\0", 4) },
        { "beyond 16 bits", QByteArray("\xF0\x9F\x98\x80"), QByteArray("(*)(*)\0", 7) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytesOf(Printer::buildDocument(c.receipt)).toHex(' '), c.document.toHex(' ')) << c.name;
}

class PrinterSpoolerTest : public testsupport::CupsTest
{
protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }
};

TEST_F(PrinterSpoolerTest, FormattedReceiptArrivesAtTheNetworkPrinterAsBuilt)
{
    testsupport::LoopbackPrinter listener;
    ASSERT_TRUE(listener.isListening());
    testsupport::RawPrintQueue queue(QString::fromLatin1(listener.deviceUri()));
    ASSERT_TRUE(queue.isReady()) << queue.error().toStdString();

    const char* const restaurant = R"({"name": "青禾小馆"})";
    const char* const order = R"({"id": "12345", "general": {"localOrderType": "dine", "daySn": 7,
        "createdTime": 1700000000, "payment": "online"}, "consignee": {"name": "王先生"},
        "table": {"number": "A1"}, "detail": {"groups": [{"name": "g", "type": "normal",
        "items": [{"name": "麵", "price": 12, "quantity": 1}]}], "accounting": {"receipt": 12}}})";
    const QByteArray receipt = storeops::print_cmd_formater::formatOrder(restaurant, order,
        toolbox::utility_enum::DineOrder, toolbox::utility_structs::SummaryPrintSettings());
    ASSERT_FALSE(receipt.isEmpty());
    const Document document = Printer::buildDocument(receipt);

    PrinterInfo printer;
    printer.setName(queue.name());
    // systemPrinterInfo must fill the record from the spooler queue of that name before it can be
    // printed to.
    ASSERT_TRUE(Printer::systemPrinterInfo(printer));
    printer.setConnected(Printer::isConnected(printer));
    // The promise lives in a shared_ptr copied into the callback, so it outlives this scope
    // whenever the callback runs; the test later waits up to 60 seconds for it.
    auto printed = std::make_shared<std::promise<bool>>();
    ASSERT_TRUE(Printer::printDocBySysPrinter(
        printer, document, [printed](int, const QString&, bool done) { printed->set_value(done); }));

    QByteArray arrived;
    ASSERT_TRUE(listener.waitForDocument(arrived, std::chrono::seconds(60)));
    // The bytes at the listener must equal the built document byte for byte.
    EXPECT_EQ(arrived, bytesOf(document));
    std::future<bool> outcome = printed->get_future();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(outcome.get());
}

} // namespace
