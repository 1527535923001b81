#include "thrift_handler/operation_seams.h"

#include <storeops/monotonic_clock_if.h>
#include <storeops/printer/print_manager.h>
#include <storeops/profile/agent_context.h>
#include <toolbox/process.h>

#include <atomic>
#include <cstdint>
#include <limits>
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
constexpr std::int64_t kStartGraceMs = 30000;
constexpr std::int64_t kNeverStarted = std::numeric_limits<std::int64_t>::min();
// On the agent's clock (the same one the profiles' heartbeats run on).
std::atomic<std::int64_t> lastStartMs { kNeverStarted };

std::int64_t nowMs()
{
    return storeops::monotonicClock()->nowMs();
}

} // namespace

void setKivraStarter(KivraStarter starter)
{
    std::lock_guard<std::mutex> lock(seams().mutex);
    seams().starter = std::move(starter);
    // A starter put in place has started nothing yet; a time taken before may be on another clock.
    lastStartMs = kNeverStarted;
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
        lastStartMs = nowMs();
    return started;
}

bool startedKivraRecently()
{
    const std::int64_t started = lastStartMs;
    if (started == kNeverStarted)
        return false;
    const std::int64_t since = nowMs() - started;
    return since >= 0 && since < kStartGraceMs;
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
