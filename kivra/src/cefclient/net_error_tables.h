#pragma once

#include <QString>

namespace cefclient {

// A failed load as the web application's error page receives it.
struct NetError
{
    QString category; // "net", "dns", "server" or "unknow"
    int code = 0;
    QString name;
};

// The error of the engine's error name (as its error page shows it: "ERR_CONNECTION_REFUSED"). False
// for the ignored names (no error, aborted) and for text that is no error name at all; an unknown
// "ERR_" name gives "unknow", -2 and "UNKNOWN_ERROR". Any thread.
bool netErrorFromName(const QString& errorName, NetError& error);

// The error page's address for the failure: the category's route with the code, the name and the
// failed address, each percent-encoded so that the page decodes the exact address.
QString errorPageUrl(const NetError& error, const QString& failedUrl);

} // namespace cefclient
