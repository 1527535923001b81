/*
 * Logs each print warning through Qt and hands it to one process-wide sink; the mutex guards only
 * the swap or copy of the sink's shared pointer.
 */
#include "hostos/print/print_warnings.h"

#include <QDebug>

#include <memory>
#include <mutex>

namespace hostos::print {
namespace {

std::mutex& sinkMutex()
{
    static std::mutex guard; // guards sink()
    return guard;
}

std::shared_ptr<const PrintWarningSink>& sink()
{
    static std::shared_ptr<const PrintWarningSink> current;
    return current;
}

} // namespace

void setPrintWarningSink(PrintWarningSink sink)
{
    // An empty function leaves next null, which clears the sink; it is wrapped before locking so
    // that the lock is held only for the assignment.
    std::shared_ptr<const PrintWarningSink> next;
    if (sink)
        next = std::make_shared<const PrintWarningSink>(std::move(sink));
    std::lock_guard<std::mutex> lock(sinkMutex());
    hostos::print::sink() = next;
}

void printWarning(const QString& warning)
{
    qWarning().noquote() << warning;
    std::shared_ptr<const PrintWarningSink> current;
    {
        std::lock_guard<std::mutex> lock(sinkMutex());
        current = sink();
    }
    // Outside the lock: the sink may take its time, or warn itself.
    if (current)
        (*current)(warning);
}

} // namespace hostos::print
