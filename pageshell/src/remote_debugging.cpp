#include "pageshell/remote_debugging.h"

#include "hostos/win/process.h"
#include "toolbox/log/normal_log.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace pageshell::remote_debugging {
namespace {

const char kDebuggingVariable[] = "QTWEBENGINE_REMOTE_DEBUGGING";
const char kFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// Set by dropFromArguments, which runs before the log does; told by dropFromEnvironment. GUI thread.
bool argumentsDropped = false;

// The engine's split of its flags variable: words end at a space, and double quotes (dropped) group
// spaces into a word. Other blanks (a tab, a line break) stay inside a word here; the engine trims them
// off each word afterwards.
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

// The switch's name as the engine reads it: the word trimmed of blanks (Chromium trims the ASCII ones,
// tabs and line breaks included; trimming the other Unicode blanks too only ever drops more), then after
// "--" or "-", up to any "=".
QString switchName(const QString& word)
{
    const QString trimmed = word.trimmed();
    if (!trimmed.startsWith(QLatin1Char('-')))
        return QString();
    const QString bare = trimmed.mid(trimmed.startsWith(QLatin1String("--")) ? 2 : 1);
    return bare.section(QLatin1Char('='), 0, 0);
}

// Which of the words the engine would read as a remote-debugging switch or its value: a port switch's
// value may be the next word ("--remote-debugging-port 9222").
std::vector<bool> debuggingWords(const QStringList& words)
{
    std::vector<bool> debugging(static_cast<size_t>(words.size()), false);
    for (int i = 0; i < words.size(); ++i) {
        const QString name = switchName(words[i]);
        if (name != QLatin1String("remote-debugging-pipe") && name != QLatin1String("remote-debugging-port"))
            continue;
        debugging[static_cast<size_t>(i)] = true;
        if (name == QLatin1String("remote-debugging-port") && !words[i].contains(QLatin1Char('='))
            && i + 1 < words.size() && switchName(words[i + 1]).isEmpty())
            debugging[static_cast<size_t>(++i)] = true;
    }
    return debugging;
}

bool anyOf(const std::vector<bool>& marks)
{
    return std::find(marks.begin(), marks.end(), true) != marks.end();
}

void warnDropped(const QString& from)
{
    toolbox::log::NormalLog(QStringLiteral("warning"), QStringLiteral(__FILE__), __LINE__)
        << QStringLiteral("remote debugging dropped from %1").arg(from);
}

} // namespace

std::optional<QString> flagsWithout(const QString& flags)
{
    const QStringList words = splitFlags(flags);
    const std::vector<bool> debugging = debuggingWords(words);
    if (!anyOf(debugging))
        return std::nullopt;
    QStringList kept;
    for (int i = 0; i < words.size(); ++i) {
        if (!debugging[static_cast<size_t>(i)])
            kept << words[i];
    }
    return joinFlags(kept);
}

void dropFromArguments(int& argc, char** argv)
{
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    const std::vector<bool> debugging = debuggingWords(words);
    if (!anyOf(debugging))
        return;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (!debugging[static_cast<size_t>(i - 1)])
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    argumentsDropped = true;
}

void dropFromEnvironment()
{
    if (argumentsDropped)
        warnDropped(QStringLiteral("the command line"));
    argumentsDropped = false;
    // Under the lock that the environment of started programs is read under: any thread may start one.
    if (qEnvironmentVariableIsSet(kDebuggingVariable)) {
        hostos::win::setForEveryone(kDebuggingVariable, std::nullopt);
        warnDropped(QLatin1String(kDebuggingVariable));
    }
    if (const std::optional<QString> flags = flagsWithout(qEnvironmentVariable(kFlagsVariable))) {
        hostos::win::setForEveryone(kFlagsVariable, flags->toLocal8Bit());
        warnDropped(QLatin1String(kFlagsVariable));
    }
}

} // namespace pageshell::remote_debugging
