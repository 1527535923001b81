/*
 * Writes one function entry through a single NormalLog object, streaming the name and then each
 * argument directly after the previous one, with no separator added between arguments.
 */
#include "function_log.h"

#include <toolbox/log/normal_log.h>

namespace kivra_agent {

void logFunction(
    const QString& source, int line, const QString& qualifiedName, std::initializer_list<QVariant> arguments)
{
    toolbox::log::NormalLog entry(QStringLiteral("function"), source, line);
    entry << QStringLiteral("name:\t") << qualifiedName << QStringLiteral("\narguments:\t");
    for (const QVariant& argument : arguments)
        entry << argument;
}

} // namespace kivra_agent
