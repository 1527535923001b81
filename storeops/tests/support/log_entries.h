#pragma once

#include <toolbox/log/logger.h>

#include <QObject>
#include <QStringList>

#include <mutex>

namespace storeops_test {

// The entries the process's log formats while the object lives, whether or not a log file is open; the
// types given are enabled. Entries may come from any thread.
class LogEntries
{
public:
    explicit LogEntries(const QStringList& types)
    {
        toolbox::log::Logger* logger = toolbox::log::Logger::get();
        logger->loggerTypeManager() << types;
        connection_ = QObject::connect(
            logger, qOverload<const QString&>(&toolbox::log::Logger::log), [this](const QString& entry) {
                std::lock_guard<std::mutex> lock(mutex_);
                entries_ << entry;
            });
    }
    ~LogEntries() { QObject::disconnect(connection_); }
    LogEntries(const LogEntries&) = delete;
    LogEntries& operator=(const LogEntries&) = delete;

    QStringList entries() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    QStringList entries_;
    QMetaObject::Connection connection_;
};

} // namespace storeops_test
