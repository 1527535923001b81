#pragma once

#include "thrift_handler/operation_table.h"

#include <QString>

// The copies of request and reply texts that the dispatcher logs. Any thread.
namespace ThriftHandler {

// The request text with its "parameters" cut down as the operation's entry says, and every login key
// blanked. A text that is not a JSON object is only blanked.
QString loggedRequest(const QString& requestText, LoggedAs loggedAs);
// The same for a reply text and its "results".
QString loggedReply(const QString& replyText, LoggedAs loggedAs);

} // namespace ThriftHandler
