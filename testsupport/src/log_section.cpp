/*
 * Brackets a stretch of the program's log between two markers carrying one fresh UUID, both
 * written through NormalLog. text() writes the end marker and rereads the log file every 20 ms for
 * up to 10 s until both markers appear, then returns what lies between them, or an empty string.
 */
#include "testsupport/log_section.h"

#include <toolbox/log/normal_log.h>

#include <QFile>
#include <QThread>
#include <QUuid>

#include <chrono>

namespace testsupport {

namespace {

QString marker(const QString& kind, const QString& id)
{
    return QStringLiteral("log-section-%1:%2").arg(kind, id);
}

void writeMarker(const QString& text)
{
    toolbox::log::NormalLog(QStringLiteral("message"), QStringLiteral("test"), __LINE__) << text;
}

} // namespace

LogSection::LogSection(const QString& logPath)
    : logPath_(logPath)
    , begin_(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    writeMarker(marker(QStringLiteral("begin"), begin_));
}

QString LogSection::text() const
{
    const QString beginText = marker(QStringLiteral("begin"), begin_);
    const QString endText = marker(QStringLiteral("end"), begin_);
    writeMarker(endText);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        QFile file(logPath_);
        if (file.open(QIODevice::ReadOnly)) {
            const QString log = QString::fromUtf8(file.readAll());
            // indexOf finds the first end marker, so a later call writes another one yet returns
            // the same stretch.
            const int end = log.indexOf(endText);
            const int begin = log.indexOf(beginText);
            if (begin >= 0 && end > begin)
                return log.mid(begin + beginText.size(), end - begin - beginText.size());
        }
        QThread::msleep(20);
    }
    return QString();
}

} // namespace testsupport
