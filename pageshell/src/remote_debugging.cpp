#include "remote_debugging.h"

#include "toolbox/log/normal_log.h"

#include <QStringList>

namespace pageshell::remote_debugging {
namespace {

const char kDebuggingVariable[] = "QTWEBENGINE_REMOTE_DEBUGGING";
const char kFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// The engine's split of its flags variable: words end at a space, and double quotes (dropped) group
// spaces into a word.
QStringList splitFlags(const QString& flags)
{
    QStringList words;
    QString word;
    bool quoted = false;
    for (const QChar c : flags) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

QString joinFlags(const QStringList& words)
{
    QStringList quoted;
    for (const QString& word : words)
        quoted << (word.contains(QLatin1Char(' ')) ? QLatin1Char('"') + word + QLatin1Char('"') : word);
    return quoted.join(QLatin1Char(' '));
}

// The switch's name as the engine reads it: after "--" or "-", up to any "=".
QString switchName(const QString& word)
{
    if (!word.startsWith(QLatin1Char('-')))
        return QString();
    const QString bare = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
    return bare.section(QLatin1Char('='), 0, 0);
}

void warnDropped(const char* variable)
{
    toolbox::log::NormalLog(QStringLiteral("warning"), QStringLiteral(__FILE__), __LINE__)
        << QStringLiteral("remote debugging dropped from %1").arg(QLatin1String(variable));
}

} // namespace

std::optional<QString> flagsWithout(const QString& flags)
{
    const QStringList words = splitFlags(flags);
    QStringList kept;
    bool dropped = false;
    for (int i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        const QString name = switchName(word);
        if (name == QLatin1String("remote-debugging-pipe")) {
            dropped = true;
        } else if (name == QLatin1String("remote-debugging-port")) {
            dropped = true;
            // "--remote-debugging-port 9222": the port is the next word.
            if (!word.contains(QLatin1Char('=')) && i + 1 < words.size()
                && switchName(words[i + 1]).isEmpty())
                ++i;
        } else {
            kept << word;
        }
    }
    if (!dropped)
        return std::nullopt;
    return joinFlags(kept);
}

void dropFromEnvironment()
{
    if (qEnvironmentVariableIsSet(kDebuggingVariable)) {
        qunsetenv(kDebuggingVariable);
        warnDropped(kDebuggingVariable);
    }
    if (const std::optional<QString> flags = flagsWithout(qEnvironmentVariable(kFlagsVariable))) {
        qputenv(kFlagsVariable, flags->toLocal8Bit());
        warnDropped(kFlagsVariable);
    }
}

} // namespace pageshell::remote_debugging
