#pragma once

#include "toolbox/log/logger.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace toolbox::log {

// One log entry under construction; it goes to the process's logger when the object ends:
//   toolbox::log::NormalLog("message", __FILE__, __LINE__) << "printer" << id;
// Values become text as the logger's entry rules say (bool "1"/"0", numbers, texts; other kinds
// "unSupportedType"); of a text longer than 2,048 characters the entry keeps the start and the length
// ("…<N chars in all>"), so mask a text before it goes in, never after. Any thread may make entries. A
// page's refused call is logged with Echo::DebugOnly.
class NormalLog
{
public:
    NormalLog(const QString& type, const QString& sourceFile, int line, Echo echo = Echo::ByType);
    ~NormalLog();
    NormalLog(const NormalLog&) = default;
    NormalLog& operator=(const NormalLog&) = default;

    NormalLog& operator<<(const QVariant& value);
    // The values joined by tabs.
    QString toString() const;

private:
    QString type_;
    QStringList items_;
    QString sourceFile_;
    QString line_;
    Echo echo_;
};

} // namespace toolbox::log
