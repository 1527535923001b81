#include "toolbox/log/console_echo.h"

#include <QLoggingCategory>
#include <QtGlobal>

namespace toolbox::log {

void setUpConsoleEcho()
{
    // Three programs share one terminal: each line says whose it is.
    qSetMessagePattern(QStringLiteral("%{appname} %{type}: %{message}"));
    if (qEnvironmentVariable("KIVRA_LOG_ECHO") == QLatin1String("1"))
        return;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
}

} // namespace toolbox::log
