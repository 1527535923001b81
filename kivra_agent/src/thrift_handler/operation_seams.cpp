#include "thrift_handler/operation_seams.h"

#include <storeops/printer/print_manager.h>
#include <toolbox/process.h>

#include <QElapsedTimer>

#include <atomic>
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

// A started main program takes its lock within seconds; a loaded machine gets ample time.
constexpr qint64 kStartGraceMs = 30000;
std::atomic<qint64> lastStartMs { -1 }; // on monotonicClock(), -1 before the first start

qint64 monotonicClock()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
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
    const bool started = starter ? starter(profileId) : toolbox::process::launchKivra(profileId);
    if (started)
        lastStartMs = monotonicClock();
    return started;
}

bool startedKivraRecently()
{
    const qint64 started = lastStartMs;
    return started >= 0 && monotonicClock() - started < kStartGraceMs;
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
