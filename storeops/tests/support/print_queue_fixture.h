#pragma once

#include "support/fake_print_path.h"
#include "support/manual_clock.h"
#include "support/receipt_log.h"
#include "support/test_print_manager.h"

#include <gtest/gtest.h>

#include <memory>

namespace storeops_test {

inline toolbox::utility_structs::PrinterInfo printerRecord(
    int id, const QString& name, toolbox::utility_enum::PrinterType type)
{
    toolbox::utility_structs::PrinterInfo printer;
    printer.setID(id);
    printer.setName(name);
    printer.setType(type);
    printer.setConnected(true);
    return printer;
}

// A print queue over fake paths and a manual clock; every held printer is released before the queue
// ends, so that it never waits for a print the test left hanging.
class PrintQueueFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        paths.releaseAll();
        manager.reset();
    }

    void start(storeops::PrintManager::Timing timing = storeops::PrintManager::Timing())
    {
        manager = std::make_unique<TestPrintManager>(paths, clock, timing);
    }

    // Queues the receipt (its document's text) for the printer.
    void queue(const QString& receipt, const toolbox::utility_structs::PrinterInfo& printer)
    {
        manager->printSlot(printer, receipt.toUtf8(), log.callback(receipt));
    }

    FakePrintPath paths;
    ManualClock clock { std::chrono::milliseconds(1000) };
    ReceiptLog log;
    std::unique_ptr<TestPrintManager> manager;
};

} // namespace storeops_test
