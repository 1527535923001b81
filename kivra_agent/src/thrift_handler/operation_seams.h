#pragma once

#include <toolbox/utility_structs/printer_info.h>

#include <QByteArray>

#include <functional>

// The two places where an operation hands work to the world outside the agent: starting a main program and
// queueing a receipt on a printer. Tests replace them to see what the operations hand over without starting
// programs or printing; the agent keeps the defaults. Any thread.
namespace ThriftHandler {

// Starts the main program of the profile, detached; true when it started.
using KivraStarter = std::function<bool(int profileId)>;
// Queues the receipt bytes on the printer and returns at once; the completion follows later, once.
using ReceiptQueue = std::function<void(const toolbox::utility_structs::PrinterInfo& printer,
    const QByteArray& bytes, const std::function<void(bool)>& completion)>;

// An empty function puts the default back: toolbox::process::launchKivra, storeops::PrintManager::printOrder.
// Setting the starter also forgets when the last main program was started (startedKivraRecently).
void setKivraStarter(KivraStarter starter);
void setReceiptQueue(ReceiptQueue queue);

bool startKivra(int profileId);
// True for 30 s on the agent's clock (storeops::monotonicClock) after startKivra started a main program:
// until that program took its single-instance lock, the client check would see no client at all and end the
// agent under it.
bool startedKivraRecently();
void queueReceipt(const toolbox::utility_structs::PrinterInfo& printer, const QByteArray& bytes,
    const std::function<void(bool)>& completion);

} // namespace ThriftHandler
