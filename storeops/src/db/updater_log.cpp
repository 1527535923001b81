/*
 * Writes the updater's log entries through toolbox NormalLog under one fixed source name, passing
 * every string through withoutKsid first.
 */
#include "updater_log.h"

#include <toolbox/ksid_blanking.h>
#include <toolbox/log/normal_log.h>

namespace storeops::json_db::updater_log {
namespace {

const QString source = QStringLiteral("src/db/json_db_updater");

QVariant loggable(const QVariant& argument)
{
    // Only QString arguments are masked, so record JSON has to be passed as a string; numbers go
    // through as they are.
    return argument.userType() == QMetaType::QString ? QVariant(withoutKsid(argument.toString())) : argument;
}

} // namespace

QString withoutKsid(const QString& text)
{
    return toolbox::maskKsid(text, toolbox::KsidMasking::LeaveOut);
}

void call(int line, const char* operation, const QVariantList& arguments)
{
    toolbox::log::NormalLog entry(QStringLiteral("function"), source, line);
    entry << QStringLiteral("name:\t")
          << QStringLiteral("storeops::json_db::Updater::") + QLatin1String(operation)
          << QStringLiteral("\narguments:\t");
    // The arguments follow the label one after another, in the order given.
    for (const QVariant& argument : arguments)
        entry << loggable(argument);
}

void error(int line, const QString& text)
{
    toolbox::log::NormalLog(QStringLiteral("error"), source, line) << withoutKsid(text);
}

} // namespace storeops::json_db::updater_log
