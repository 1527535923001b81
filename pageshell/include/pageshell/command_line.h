#pragma once

#include <QString>
#include <QStringList>

namespace pageshell {

// The engine switches a program adds in PageshellApp::OnBeforeCommandLineProcessing; the initializer
// passes them to Chromium with the environment's own flags. Names are taken with or without their
// leading dashes. GUI thread.
class CommandLine
{
public:
    void AppendSwitch(const QString& name);
    void AppendSwitchWithValue(const QString& name, const QString& value);
    bool HasSwitch(const QString& name) const;
    QString GetSwitchValue(const QString& name) const;
    // Each switch as "--name" or "--name=value", in the order appended.
    QStringList GetSwitches() const;

private:
    struct Switch
    {
        QString name;
        QString value;
    };
    static QString bareName(const QString& name);

    QList<Switch> switches_;
};

} // namespace pageshell
