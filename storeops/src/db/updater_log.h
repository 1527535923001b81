#pragma once

#include <QString>
#include <QVariantList>

// Log entries of the store's write interface. Login keys ("ksid") never reach the log: every text
// handed in loses them first, whether it is a record's JSON or a value the web application chose.
namespace storeops::json_db::updater_log {

// One "function" entry: "name:\t", the operation's qualified name, "\narguments:\t" and the arguments.
void call(int line, const char* operation, const QVariantList& arguments = {});

// One "error" entry.
void error(int line, const QString& text);

// The text with every "ksid" member of its JSON taken out (blanked in text that is not JSON).
QString withoutKsid(const QString& text);

} // namespace storeops::json_db::updater_log
