#pragma once

#include <QString>
#include <QStringList>

namespace hostos::platform {

// An application entry in the freedesktop Desktop Entry format: what autostart and shortcuts write.
// Every argument is quoted and escaped, so that a path with spaces, quotes or '%' stays one argument
// and never becomes a field code.
class DesktopEntry
{
public:
    QString name;
    QString comment;
    QString icon;
    QString workingFolder;
    QString program;
    QStringList arguments;

    // The Exec value as it stands in the file; empty when the program is empty or a text holds a
    // control character.
    QString execValue() const;

    // Writes the entry (keys with empty values left out) and replaces the file atomically; false when
    // a text holds a control character or the file cannot be written.
    bool save(const QString& filePath) const;
};

} // namespace hostos::platform
