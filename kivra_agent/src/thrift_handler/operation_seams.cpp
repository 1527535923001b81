#include "thrift_handler/operation_seams.h"

#include <storeops/printer/print_manager.h>
#include <toolbox/process.h>

#include <mutex>

namespace ThriftHandler {
namespace {

struct Seams
{
    std::mutex mutex; // guards both functions
    KivraStarter starter;
    ReceiptQueue queue;
};

Seams& seams()
{
    static Seams instance;
    return instance;
}

KivraStarter currentStarter()
{
    std::lock_guard<std::mutex> lock(seams().mutex);
    return seams().starter;
}

ReceiptQueue currentQueue()
{
    std::lock_guard<std::mutex> lock(seams().mutex);
    return seams().queue;
}

} // namespace

void setKivraStarter(KivraStarter starter)
{
    std::lock_guard<std::mutex> lock(seams().mutex);
    seams().starter = std::move(starter);
}

void setReceiptQueue(ReceiptQueue queue)
{
    std::lock_guard<std::mutex> lock(seams().mutex);
    seams().queue = std::move(queue);
}

bool startKivra(int profileId)
{
    // Called outside the lock: a replacement may take its time or replace the seams itself.
    const KivraStarter starter = currentStarter();
    return starter ? starter(profileId) : toolbox::process::launchKivra(profileId);
}

void queueReceipt(const toolbox::utility_structs::PrinterInfo& printer, const QByteArray& bytes,
    const std::function<void(bool)>& completion)
{
    const ReceiptQueue queue = currentQueue();
    if (queue)
        queue(printer, bytes, completion);
    else
        storeops::PrintManager::printOrder(printer, bytes, completion);
}

} // namespace ThriftHandler
