#include "platform/desktop_entry.h"

#include <QSaveFile>

#include <optional>

namespace hostos::platform {
namespace {

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// The escapes of a string value: a backslash is doubled, and a leading blank, which readers strip,
// is written as "\s".
std::optional<QString> escapeString(const QString& text)
{
    if (hasControlCharacter(text))
        return std::nullopt;
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    if (escaped.startsWith(QLatin1Char(' ')))
        escaped.replace(0, 1, QLatin1String("\\s"));
    return escaped;
}

// One argument in double quotes, with the four characters that stay special inside quotes escaped and
// '%' doubled so that it is never read as a field code.
QString quoteArgument(const QString& argument)
{
    QString quoted;
    quoted.reserve(argument.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

} // namespace

QString DesktopEntry::execValue() const
{
    if (program.isEmpty())
        return QString();
    QStringList words { quoteArgument(program) };
    for (const QString& argument : arguments)
        words << quoteArgument(argument);
    // The string escapes are undone before the quotes are read, so they go on last.
    return escapeString(words.join(QLatin1Char(' '))).value_or(QString());
}

bool DesktopEntry::save(const QString& filePath) const
{
    const QString exec = execValue();
    if (exec.isEmpty())
        return false;

    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    const QList<QPair<QString, QString>> fields { { QStringLiteral("Name"), name },
        { QStringLiteral("Comment"), comment }, { QStringLiteral("Icon"), icon },
        { QStringLiteral("Path"), workingFolder } };
    for (const auto& [key, value] : fields) {
        if (value.isEmpty())
            continue;
        const std::optional<QString> escaped = escapeString(value);
        if (!escaped)
            return false;
        text += key + QLatin1Char('=') + *escaped + QLatin1Char('\n');
    }
    text += QStringLiteral("Exec=") + exec + QLatin1Char('\n');

    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace hostos::platform
