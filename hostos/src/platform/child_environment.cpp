#include "platform/child_environment.h"

#include <QtGlobal>

#include <map>
#include <mutex>
#include <optional>

extern char** environ;

namespace hostos::platform {
namespace {

// The value each variable had before its first change, or nothing when it was unset then.
using EarlierValues = std::map<QByteArray, std::optional<QByteArray>>;

std::mutex earlierValuesMutex;

EarlierValues& earlierValues()
{
    static EarlierValues values;
    return values;
}

QByteArray nameOf(const QByteArray& entry)
{
    const int equals = entry.indexOf('=');
    return equals < 0 ? entry : entry.left(equals);
}

} // namespace

void setForThisProcessOnly(const char* name, const QByteArray& value)
{
    const std::lock_guard<std::mutex> lock(earlierValuesMutex);
    // Only the first change is recorded: a later one would take this process's own value for the
    // environment it was given.
    earlierValues().try_emplace(QByteArray(name),
        qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
    qputenv(name, value);
}

std::vector<QByteArray> childEnvironment()
{
    const std::lock_guard<std::mutex> lock(earlierValuesMutex);
    const EarlierValues& earlier = earlierValues();
    std::vector<QByteArray> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const QByteArray text(*entry);
        if (earlier.count(nameOf(text)) == 0)
            entries.push_back(text);
    }
    for (const auto& [name, value] : earlier) {
        if (value)
            entries.push_back(name + '=' + *value);
    }
    return entries;
}

} // namespace hostos::platform
