#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private program folder holding copies of the test probe: "probe" runs toolbox code from this folder,
// and copies named like the system's programs record how they were started.
class ProgramFolder
{
public:
    ProgramFolder();

    bool isValid() const { return valid_; }
    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

    // Runs the probe with args in another working directory; its exit code, or -1 when it didn't end.
    int run(const QStringList& args, QByteArray* output = nullptr) const;
    // What the copy named program recorded once it was started: working directory first, then each
    // argument. Waits for the detached program to write it; empty when it never does.
    QStringList waitForRecord(const QString& program) const;
    // The rest of that record: the descriptors the program held at its start (ascending, blank-separated)
    // and its session id.
    QStringList recordedState(const QString& program) const;

private:
    QTemporaryDir folder_;
    QTemporaryDir elsewhere_;
    bool valid_ = false;
};
