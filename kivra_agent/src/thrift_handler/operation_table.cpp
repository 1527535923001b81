/*
 * Keeps one process-wide table of operations in a hash guarded by a shared mutex: add takes the
 * lock exclusively, while find, contains and servedApart share it and can read in parallel.
 */
#include "thrift_handler/operation_table.h"

#include <mutex>

namespace ThriftHandler {

OperationTable& OperationTable::get()
{
    // A function-local static is built once, on the first call, even with concurrent callers.
    static OperationTable table;
    return table;
}

void OperationTable::add(const QString& name, Operation operation, LoggedAs loggedAs, Served served)
{
    std::unique_lock<std::shared_mutex> lock(entriesMutex_);
    // QHash::insert replaces any entry already under that name.
    entries_.insert(name, Entry { std::move(operation), loggedAs, served });
}

bool OperationTable::find(const QString& name, Entry& entry) const
{
    std::shared_lock<std::shared_mutex> lock(entriesMutex_);
    const auto it = entries_.constFind(name);
    if (it == entries_.constEnd())
        return false;
    // The copy lets the caller run the operation after the lock is released.
    entry = it.value();
    return true;
}

bool OperationTable::contains(const QString& name) const
{
    std::shared_lock<std::shared_mutex> lock(entriesMutex_);
    return entries_.contains(name);
}

QStringList OperationTable::servedApart() const
{
    std::shared_lock<std::shared_mutex> lock(entriesMutex_);
    QStringList names;
    // The names come out in QHash order, which is not fixed.
    for (auto it = entries_.constBegin(); it != entries_.constEnd(); ++it) {
        if (it.value().served == Served::Apart)
            names << it.key();
    }
    return names;
}

} // namespace ThriftHandler
