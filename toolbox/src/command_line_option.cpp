#include "toolbox/command_line_option.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

namespace toolbox {

CommandLineOption commandLineOption()
{
    CommandLineOption option;
    if (!QCoreApplication::instance())
        return option;
    // Searched over the joined text, unanchored, as the programs have always read it.
    const QString joined = QCoreApplication::arguments().join(QLatin1Char(' '));
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("--profile=(\\d+)")).match(joined);
    if (!match.hasMatch())
        return option;
    bool ok = false;
    const int id = match.captured(1).toInt(&ok);
    if (ok)
        option.profileId = id;
    return option;
}

} // namespace toolbox
