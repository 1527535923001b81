#pragma once

#include <testsupport/hang_bound.h>
#include <toolbox/ipc_define/response_msg.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <sys/types.h>

#include <optional>

namespace agent_test {

// A temporary program folder as an installation lays it out: a copy of the built agent, argv-recording
// stubs of "Kivra" and "kivra_launcher", and a resource pack whose settings point the agent's server
// address at `capiUrl`.
class ProgramFolder
{
public:
    explicit ProgramFolder(const QString& capiUrl);

    // Empty when the folder is complete, else what is missing.
    QString failure() const { return failure_; }

    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    QString agent() const { return file(QStringLiteral("kivra_agent")); }
    QString logFile() const { return file(QStringLiteral("service_log")); }
    QString reportDir() const { return file(QStringLiteral("report")); }
    // What the stubs wrote: their arguments, one a line, then their working folder.
    QString launcherRecord() const { return file(QStringLiteral("launcher.argv")); }
    QString kivraRecord() const { return file(QStringLiteral("kivra.argv")); }

private:
    QTemporaryDir dir_;
    QString failure_;
};

// A program started in its folder, with the offscreen platform, as a child of this process. Killed at the
// end when it still runs.
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const QString& program, const QString& workingDir, const QStringList& arguments = {});
    pid_t pid() const { return pid_; }
    // The wait status once it ended within the time; empty when it still runs.
    std::optional<int> waitForExit(int milliseconds);
    bool isRunning();
    void kill(int signal);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Waits (bounded) until the agent answers a call on the port table's client-send port. True when it did.
bool waitUntilAgentAnswers(int boundMs = testsupport::kHangBoundMs);

// One operation of the running agent, called as the client programs call it, on the port table's
// client-send port; a reply with success false when the call failed.
toolbox::ipc_define::ResponseMsg callRunningAgent(const QString& method, const QVariantList& arguments);

// The running agent's id for the queue once its printer monitor has registered it for the profile
// (bounded); -1 when it never did.
int waitForPrinterId(int profile, const QString& queue, int boundMs = testsupport::kHangBoundMs);

// The stub-written record, once it is there (bounded); empty when it never came.
QStringList recordLines(const QString& path, int boundMs);

} // namespace agent_test
