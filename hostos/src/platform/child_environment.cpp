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

// Guards earlierValues() and this process's environment, which childEnvironment reads as environ.
std::mutex environmentMutex;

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

void setInThisProcess(const QByteArray& name, const std::optional<QByteArray>& value)
{
    if (value)
        qputenv(name.constData(), *value);
    else
        qunsetenv(name.constData());
}

} // namespace

void setForEveryone(const char* name, const std::optional<QByteArray>& value)
{
    const std::lock_guard<std::mutex> lock(environmentMutex);
    setInThisProcess(QByteArray(name), value);
    // The programs started get it too, also where this process had set it for itself alone.
    const auto earlier = earlierValues().find(QByteArray(name));
    if (earlier != earlierValues().end())
        earlier->second = value;
}

void restoreEarlierValues()
{
    const std::lock_guard<std::mutex> lock(environmentMutex);
    for (const auto& [name, value] : earlierValues())
        setInThisProcess(name, value);
    earlierValues().clear();
}

void setForThisProcessOnly(const char* name, const QByteArray& value)
{
    const std::lock_guard<std::mutex> lock(environmentMutex);
    // Only the first change is recorded: a later one would take this process's own value for the
    // environment it was given.
    earlierValues().try_emplace(QByteArray(name),
        qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
    qputenv(name, value);
}

std::vector<QByteArray> childEnvironment()
{
    const std::lock_guard<std::mutex> lock(environmentMutex);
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
