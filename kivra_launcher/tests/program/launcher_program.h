#pragma once

#include <testsupport/hang_bound.h>

#include <testsupport/fake_agent.h>
#include <toolbox/utility_structs/profile_info.h>

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <zmq.hpp>

#include <functional>
#include <sstream>
#include <string>

namespace launcher_program {

using testsupport::kHangBoundMs;

// A temporary program folder holding a copy of the built launcher and nothing else: no agent can be
// started from it.
class ProgramFolder
{
public:
    ProgramFolder();
    bool ok() const { return ok_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    // The marker files present in the folder.
    QStringList markers() const;
    // The crash dumps of the report folder.
    QStringList dumps() const;
    // The last lines of the launcher's log, for a failure that needs them.
    std::string logEnd(int lines) const;

private:
    QTemporaryDir dir_;
    bool ok_ = false;
};

struct LauncherRun
{
    bool finished = false;
    int exitCode = -1;
    qint64 elapsedMs = 0;
    QByteArray terminal; // what it wrote on its standard error
};

// Starts the launcher of the folder, on the offscreen platform unless the platform is named, from its
// folder unless another working directory is named. The variables are set for it last, over the test's
// environment and those settings.
void startLauncher(QProcess& process, const ProgramFolder& folder, const QStringList& arguments,
    const QString& platform = QStringLiteral("offscreen"), const QString& workingDirectory = QString(),
    const QProcessEnvironment& variables = QProcessEnvironment());
// Starts it as startLauncher does, its standard error kept for the caller (readAllStandardError).
void startLauncherKeepingTerminal(QProcess& process, const ProgramFolder& folder);
// Runs it to its end (bounded; killed when it does not end in time).
LauncherRun runLauncher(const ProgramFolder& folder, const QStringList& arguments, int boundMs);

// Waits (bounded) until the condition holds, serving the events of this thread meanwhile when it has an
// application object.
bool waitFor(const std::function<bool()>& condition, int boundMs);

// A launcher page that tells the agent the address it was opened on, as the name of a "pc.config.getEnv"
// call, then runs the script.
QByteArray addressReportingPage(const QByteArray& script = QByteArray());

// The agent's side as the launcher meets it: the fake agent named by the port table, its mutex held, the
// launcher's settings and a fixture page scripted. Made in a private network namespace: start() brings
// up its isolated network first.
class AgentSide
{
public:
    // Empty on success, else what failed. Without the network card only the loopback interface is up.
    std::string start(const QList<toolbox::utility_structs::ProfileInfo>& profiles, bool networkCard = true);
    // Every launcher page from now on is this document.
    void servePage(const QByteArray& page);
    // Every launcher page from now on sends it straight on to the address.
    void serveRedirectTo(const QString& address);
    // Publishes a notice for the launcher.
    bool notify(const QString& topic);
    // Waits (bounded) until the launcher asked for the operation.
    bool waitForRequest(const QString& method, int boundMs);
    // Sends "closeLauncher" until the launcher ends (bounded; killed when it does not); true when it
    // ended by itself with 0.
    bool closeLauncher(QProcess& launcher);

    testsupport::FakeAgent& agent() { return agent_; }
    // The operations the launcher asked for so far, in order, for a failure that needs them.
    std::string askedOperations() const;

private:
    zmq::context_t context_;
    testsupport::FakeAgent agent_;
};

// Collects what failed in a namespace's child.
class Failures
{
public:
    void check(bool condition, const std::string& what)
    {
        if (!condition)
            text_ << what << "; ";
    }
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
};

} // namespace launcher_program
