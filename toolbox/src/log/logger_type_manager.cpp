/*
 * Keeps an ordered list of log types with no duplicates. Both inserters return the manager, so
 * calls can be chained.
 */
#include "toolbox/log/logger_type_manager.h"

namespace toolbox::log {

LoggerTypeManager& LoggerTypeManager::operator<<(const QString& type)
{
    if (!types_.contains(type))
        types_ << type;
    return *this;
}

// Each type goes through the single-type inserter, so duplicates are skipped: << "a" <<
// QStringList{"a", "b"} leaves a, b.
LoggerTypeManager& LoggerTypeManager::operator<<(const QStringList& types)
{
    for (const QString& type : types)
        *this << type;
    return *this;
}

bool LoggerTypeManager::contains(const QString& type) const
{
    return types_.contains(type);
}

} // namespace toolbox::log
