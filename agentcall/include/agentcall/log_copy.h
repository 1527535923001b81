#pragma once

#include <QString>

namespace agentcall {

// The copies of a call's texts that go into the log; the texts sent and received stay as they are.
// Logs outlive crashes and are sent along with crash reports, so no copy holds a profile's login key
// ("ksid", blanked at any depth, also in records that travel as JSON texts inside strings), a clipboard
// text (a password, as likely as not: "<n chars>" in its place) or a page resource (the Base64 of a
// whole file on every page load: "<n bytes>", n the length of the Base64 text).

// The texts of a call of the operation named method.
QString requestLogCopy(const QString& method, const QString& requestText);
QString replyLogCopy(const QString& method, const QString& replyText);

} // namespace agentcall
