#pragma once

#include "thrift_handler/thrift_handler.h"

#include <testsupport/gui_application.h>
#include <toolbox/json_document.h>
#include <toolbox/log/logger.h>

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <string>

namespace agent_test {

inline QApplication* guiApplication()
{
    return testsupport::guiApplication("agent_tests");
}

// Every entry the process's logger formats while the object lives, whether or not a log file is open; the
// agent's four entry types are enabled.
class LogCapture
{
public:
    LogCapture()
    {
        toolbox::log::Logger* logger = toolbox::log::Logger::get();
        logger->loggerTypeManager() << QStringList { QStringLiteral("message"), QStringLiteral("function"),
            QStringLiteral("warning"), QStringLiteral("error") };
        connection_ = QObject::connect(
            logger, qOverload<const QString&>(&toolbox::log::Logger::log), [this](const QString& entry) {
                QMutexLocker lock(&mutex_);
                entries_ << entry;
            });
    }
    ~LogCapture() { QObject::disconnect(connection_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList entries() const
    {
        QMutexLocker lock(&mutex_);
        return entries_;
    }
    // The entry's type ("message", "function", ...), read from its first line.
    static QString typeOf(const QString& entry)
    {
        return entry.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char('\t'), 1);
    }
    QStringList types() const
    {
        QStringList result;
        for (const QString& entry : entries())
            result << typeOf(entry);
        return result;
    }
    QString all() const { return entries().join(QString()); }

private:
    mutable QMutex mutex_;
    QStringList entries_;
    QMetaObject::Connection connection_;
};

// One request text through the dispatcher, as the IPC thread hands it over; the reply text as it goes out.
inline std::string requeset(ThriftHandler::ServiceHandler& handler, const QString& requestText)
{
    std::string reply;
    handler.requeset(reply, requestText.toStdString());
    return reply;
}

// The text read as the client programs read a reply, which keeps a byte-order mark opening a string.
inline QJsonObject jsonObject(const std::string& text)
{
    return toolbox::JsonDocument::parse(QByteArray::fromStdString(text)).object();
}

} // namespace agent_test
