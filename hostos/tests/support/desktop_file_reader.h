#pragma once

#include <QFile>
#include <QMap>
#include <QStringList>

#include <optional>

// Reads a desktop entry file the way the freedesktop Desktop Entry format defines it, independently of
// the writer under test: string escapes first, then the quoting of Exec, then "%%".

inline QString unescapeDesktopString(const QString& value)
{
    QString text;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        if (next == QLatin1Char('s'))
            text += QLatin1Char(' ');
        else if (next == QLatin1Char('n'))
            text += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            text += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            text += QLatin1Char('\r');
        else
            text += next;
    }
    return text;
}

// The keys of the [Desktop Entry] group with their unescaped values.
inline QMap<QString, QString> readDesktopEntry(const QString& path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inGroup = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (inGroup && equals > 0)
            keys.insert(line.left(equals).trimmed(), unescapeDesktopString(line.mid(equals + 1).trimmed()));
    }
    return keys;
}

// The argument vector of an unescaped Exec value; nothing when it holds a field code or a bad quote.
inline std::optional<QStringList> splitExec(const QString& exec)
{
    QStringList words;
    QString word;
    bool inWord = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == QLatin1Char(' ')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else if (c == QLatin1Char('"')) {
            inWord = true;
            for (++i; i < exec.size() && exec[i] != QLatin1Char('"'); ++i) {
                if (exec[i] == QLatin1Char('\\') && i + 1 < exec.size()
                    && QStringLiteral("\"`$\\").contains(exec[i + 1]))
                    ++i;
                word += exec[i];
            }
            if (i == exec.size())
                return std::nullopt;
        } else {
            inWord = true;
            word += c;
        }
    }
    if (inWord)
        words << word;

    for (QString& argument : words) {
        QString plain;
        for (int i = 0; i < argument.size(); ++i) {
            if (argument[i] == QLatin1Char('%')) {
                if (i + 1 == argument.size() || argument[i + 1] != QLatin1Char('%'))
                    return std::nullopt;
                ++i;
            }
            plain += argument[i];
        }
        argument = plain;
    }
    return words;
}
