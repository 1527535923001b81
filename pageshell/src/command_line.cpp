/*
 * Keeps switches as an ordered list of name and value, with leading dashes stripped both when a
 * switch is added and when one is looked up, so "--foo", "-foo" and "foo" name the same switch.
 * Duplicates are kept, and lookups return the first match.
 */
#include "pageshell/command_line.h"

namespace pageshell {

QString CommandLine::bareName(const QString& name)
{
    QString bare = name;
    while (bare.startsWith(QLatin1Char('-')))
        bare.remove(0, 1);
    return bare;
}

void CommandLine::AppendSwitch(const QString& name)
{
    switches_.append({ bareName(name), QString() });
}

void CommandLine::AppendSwitchWithValue(const QString& name, const QString& value)
{
    switches_.append({ bareName(name), value });
}

bool CommandLine::HasSwitch(const QString& name) const
{
    const QString bare = bareName(name);
    for (const Switch& entry : switches_) {
        if (entry.name == bare)
            return true;
    }
    return false;
}

// An empty value is returned both for a missing switch and for one without a value; HasSwitch
// tells the two apart.
QString CommandLine::GetSwitchValue(const QString& name) const
{
    const QString bare = bareName(name);
    for (const Switch& entry : switches_) {
        if (entry.name == bare)
            return entry.value;
    }
    return QString();
}

// A switch whose value is empty is written bare: name "foo" with value "" gives "--foo", and with
// value "x" gives "--foo=x".
QStringList CommandLine::GetSwitches() const
{
    QStringList result;
    for (const Switch& entry : switches_) {
        const QString text = QStringLiteral("--") + entry.name;
        result << (entry.value.isEmpty() ? text : text + QLatin1Char('=') + entry.value);
    }
    return result;
}

} // namespace pageshell
