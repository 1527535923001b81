#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace hostos::platform {

// One program to start: `program` is a path (made absolute against the caller's folder) or a bare name
// looked up on PATH; `arguments` reach it exactly as given, no shell between. `folder` becomes its working
// directory; an empty one leaves it in the caller's.
struct ProgramStart
{
    QString program;
    QStringList arguments;
    QString folder;
    // The null device instead of the caller's standard output and error.
    bool discardOutput = false;
};

// Every child starts the same way: in a session of its own (no terminal of the caller's, no signal meant
// for the caller's process group), with its signal mask cleared, its standard input the null device, and
// no descriptor of the caller but standard output and error (else a child keeps the caller's sockets,
// locks and shared-memory files alive after the caller let go of them). It gets the caller's environment
// without what the caller set for itself alone (childEnvironment).
//
// startDetached returns once the program runs (or failed to): true when it does. Nobody waits for it: it
// is started from a short-lived intermediate process, so it belongs to init once running and leaves no
// zombie behind.
bool startDetached(const ProgramStart& start);
// runToEnd blocks the calling thread until the program ends: its exit code (-1 when a signal ended it), or
// nothing when it could not be started.
std::optional<int> runToEnd(const ProgramStart& start);

} // namespace hostos::platform
