#include "toolbox/log/console_echo.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <atomic>
#include <mutex>

namespace toolbox::log {

namespace {

// A library's message that tells a technician nothing as it stands, and its cause in words they can act
// on. The libraries repeat theirs (each sound, each window); the cause is said once per program.
struct KnownCause
{
    const char* libraryText;
    const char* cause;
    std::atomic_bool said;
};

// Qt Multimedia's words when PulseAudio's client finds no server to connect to.
KnownCause knownCauses[] = {
    { "pa_context_connect() failed", "no sound server: tones are silent", {} },
};

QtMessageHandler libraryEcho = nullptr;

// Any thread: the libraries warn from theirs.
void echo(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    for (KnownCause& known : knownCauses) {
        if (text.contains(QLatin1String(known.libraryText))) {
            if (!known.said.exchange(true))
                libraryEcho(type, context, QString::fromLatin1(known.cause));
            return;
        }
    }
    libraryEcho(type, context, text);
}

} // namespace

void setUpConsoleEcho()
{
    // Three programs share one terminal: each line says whose it is.
    qSetMessagePattern(QStringLiteral("%{appname} %{type}: %{message}"));
    static std::once_flag installed;
    std::call_once(installed, [] { libraryEcho = qInstallMessageHandler(echo); });
    if (qEnvironmentVariable("KIVRA_LOG_ECHO") == QLatin1String("1"))
        return;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
}

} // namespace toolbox::log
