/*
 * Log helpers for the dispatcher and its operations, all writing under the one source name
 * kLogSource.
 */
#include "thrift_handler/handler_log.h"

#include "function_log.h"

#include <toolbox/log/logger.h>
#include <toolbox/log/normal_log.h>

namespace ThriftHandler {

const QString kLogSource = QStringLiteral("src/thrift_handler/thrift_handler");

void logEntry(const QString& type, int line, std::initializer_list<QVariant> values)
{
    toolbox::log::NormalLog entry(type, kLogSource, line);
    for (const QVariant& value : values)
        entry << value;
}

void logFunction(int line, const QString& qualifiedName, std::initializer_list<QVariant> arguments)
{
    kivra_agent::logFunction(kLogSource, line, qualifiedName, arguments);
}

bool isLogged(const QString& type)
{
    // True only for the types held by the logger's type manager, the list that start-up fills in.
    return toolbox::log::Logger::get()->loggerTypeManager().contains(type);
}

} // namespace ThriftHandler
