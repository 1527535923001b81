#include "thrift_handler/handler_log.h"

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
    toolbox::log::NormalLog entry(QStringLiteral("function"), kLogSource, line);
    entry << QStringLiteral("name:\t") << qualifiedName << QStringLiteral("\narguments:\t");
    for (const QVariant& argument : arguments)
        entry << argument;
}

bool isLogged(const QString& type)
{
    return toolbox::log::Logger::get()->loggerTypeManager().contains(type);
}

} // namespace ThriftHandler
