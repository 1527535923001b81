#pragma once

#include "work_thread/work_thread_if.h"

#include <toolbox/utility_structs/printer_info.h>
#include <toolbox/utility_structs/utility_enum.h>

#include <QList>

#include <memory>

namespace kivra_agent {

// The worker that keeps the stored printers in step with the attached ones: every interval it compares
// them, brings the store up to date and tells the web pages ("pc.print.printersHasChanged") and the main
// programs ("printerHasChanged" with what changed). The first comparison runs as soon as it starts.
//
// Threads: run() on its pool thread; stop() from any thread.
class PrinterMonitor : public WorkThreadIF
{
public:
    // What the monitor compares and whom it tells; called on the monitor's thread only.
    class Printers
    {
    public:
        virtual ~Printers() = default;
        virtual QList<toolbox::utility_structs::PrinterInfo> detected() = 0;
        virtual QList<toolbox::utility_structs::PrinterInfo> stored() = 0;
        virtual void store(const QList<toolbox::utility_structs::PrinterInfo>& detected) = 0;
        virtual void pushPrintersHasChanged() = 0;
        virtual void notifyModification(toolbox::utility_enum::PrinterModification modification) = 0;
    };

    static constexpr int kIntervalMs = 5000;

    // The printer registry and the bus, every 5 s.
    PrinterMonitor();
    PrinterMonitor(std::shared_ptr<Printers> printers, int intervalMs);
    ~PrinterMonitor() override;

    void run() override;
    void stop() override;

    // One comparison and what follows from it.
    void checkOnce();

    // The printer registry (storeops::PrinterManager) and storeops' notices.
    static std::shared_ptr<Printers> registryPrinters();

private:
    std::shared_ptr<Printers> printers_;
    int intervalMs_;
    StopFlag stopFlag_;
};

} // namespace kivra_agent
