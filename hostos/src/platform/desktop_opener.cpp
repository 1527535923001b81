/*
 * Opens the address with xdg-open, started detached, passing it fully percent-encoded as one
 * argument.
 */
#include "platform/desktop_opener.h"

#include "platform/program_start.h"

namespace hostos::platform {

bool openWithDesktop(const QUrl& url)
{
    ProgramStart start;
    start.program = QStringLiteral("xdg-open");
    start.arguments = QStringList { url.toString(QUrl::FullyEncoded) };
    return startDetached(start);
}

} // namespace hostos::platform
