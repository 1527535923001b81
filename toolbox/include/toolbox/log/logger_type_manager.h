#pragma once

#include <QString>
#include <QStringList>

namespace toolbox::log {

// The entry types the logger writes, compared case-sensitively. Filled once at start-up, then only read
// (without a lock) by every thread that logs.
class LoggerTypeManager
{
public:
    LoggerTypeManager& operator<<(const QString& type);
    LoggerTypeManager& operator<<(const QStringList& types);
    bool contains(const QString& type) const;

private:
    QStringList types_;
};

} // namespace toolbox::log
