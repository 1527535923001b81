#pragma once

#include <QString>
#include <QVariant>

#include <initializer_list>

// The log entries of the dispatcher and of every operation: all carry the dispatcher's source file.
namespace ThriftHandler {

extern const QString kLogSource;

// One entry of the type with the values, at that line.
void logEntry(const QString& type, int line, std::initializer_list<QVariant> values);
// A "function" entry of a routine: "name:\t", its qualified name, "\narguments:\t", then each argument.
void logFunction(int line, const QString& qualifiedName, std::initializer_list<QVariant> arguments = {});
// Whether entries of the type are written at all; lets a caller skip building an expensive value.
bool isLogged(const QString& type);

} // namespace ThriftHandler
