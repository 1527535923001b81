#pragma once

#include <QString>
#include <QVariant>

#include <initializer_list>

namespace kivra_agent {

// A "function" entry of the agent, in the form every such entry has: "name:\t", the qualified function
// name, "\narguments:\t", then each argument. `source` is the file the entry names. Any thread.
void logFunction(const QString& source, int line, const QString& qualifiedName,
    std::initializer_list<QVariant> arguments = {});

} // namespace kivra_agent
