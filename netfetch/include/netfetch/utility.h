#pragma once

#include <QString>

namespace transporter::utility {

// HTTP status of a HEAD request to url; 0 when no answer came. timeoutSeconds <= 0 sets no overall
// limit, but a server that connects and then stays silent is still given up after a while.
int testUrl(const QString& url, const QString& userAgent, int timeoutSeconds);

} // namespace transporter::utility
