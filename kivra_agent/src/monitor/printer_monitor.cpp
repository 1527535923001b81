/*
 * Keeps the stored printer list in step with the attached printers. run() calls checkOnce() and
 * then waits the interval, until stopped. Each pass takes both lists from a Printers object,
 * compares them and, on a change, stores the detected list and sends the notices. RegistryPrinters
 * is the default Printers; the second constructor takes any other.
 */
#include "monitor/printer_monitor.h"

#include <storeops/printer/printer_manager.h>
#include <storeops/service_utility/notify.h>

#include <QThread>

namespace kivra_agent {
namespace {

using toolbox::utility_enum::PrinterModification;
using toolbox::utility_structs::PrinterInfo;

// Holds no state of its own: each member is one call into storeops' printer registry or its
// notices.
class RegistryPrinters : public PrinterMonitor::Printers
{
public:
    QList<PrinterInfo> detected() override { return storeops::PrinterManager::collectPrinters(); }
    QList<PrinterInfo> stored() override { return storeops::PrinterManager::printerInfoList(); }
    void store(const QList<PrinterInfo>& detected) override
    {
        storeops::PrinterManager::updatePrinters(detected);
    }
    void pushPrintersHasChanged() override { storeops::utility::pushPrintersHasChangedMsg(); }
    void notifyModification(PrinterModification modification) override
    {
        storeops::utility::notifyAppPrinterModification(modification);
    }
};

} // namespace

PrinterMonitor::PrinterMonitor()
    : PrinterMonitor(registryPrinters(), kIntervalMs)
{
}

std::shared_ptr<PrinterMonitor::Printers> PrinterMonitor::registryPrinters()
{
    return std::make_shared<RegistryPrinters>();
}

PrinterMonitor::PrinterMonitor(std::shared_ptr<Printers> printers, int intervalMs)
    : printers_(std::move(printers))
    , intervalMs_(intervalMs)
{
}

PrinterMonitor::~PrinterMonitor() = default;

void PrinterMonitor::run()
{
    if (!QThread::currentThread())
        return;
    // The check comes before the wait, so the first comparison happens as soon as the worker runs.
    while (!stopFlag_.isSet()) {
        checkOnce();
        stopFlag_.sleepFor(intervalMs_);
    }
}

void PrinterMonitor::stop()
{
    stopFlag_.set();
}

void PrinterMonitor::checkOnce()
{
    const QList<PrinterInfo> detected = printers_->detected();
    const QList<PrinterInfo> stored = printers_->stored();
    // The result is a bit mask: a pass that saw one printer removed and another added carries both
    // PrinterDisconnected and PrinterConnected.
    const int modification = storeops::PrinterManager::checkPrinterModification(detected, stored);
    if (modification == PrinterModification::NoChange)
        return;
    // The store is brought up to date before either notice goes out; on NoChange neither happens.
    printers_->store(detected);
    printers_->pushPrintersHasChanged();
    // Both can have happened in one pass: the main programs hear of the loss first.
    if (modification & PrinterModification::PrinterDisconnected)
        printers_->notifyModification(PrinterModification::PrinterDisconnected);
    if (modification & PrinterModification::PrinterConnected)
        printers_->notifyModification(PrinterModification::PrinterConnected);
}

} // namespace kivra_agent
