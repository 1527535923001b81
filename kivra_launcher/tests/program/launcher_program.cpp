/*
 * Supplies the building blocks of the launcher program tests. ProgramFolder holds a lone copy of
 * the launcher, with its markers, dumps and log tail. startLauncher, startLauncherKeepingTerminal
 * and runLauncher share one routine that sets the working directory and environment, differing
 * only in which channel they forward. AgentSide initialises Postway, starts the fake agent and
 * writes its four ports to toolbox::Config. It then takes the agent's mutex and scripts the
 * replies. Call its start() before starting a launcher. waitFor is the bounded polling loop that
 * the other waits here build on.
 */
#include "program/launcher_program.h"

#include <postway/postway.h>
#include <postway/sender.h>
#include <testsupport/private_network.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/publish_msg.h>
#include <toolbox/process.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace launcher_program {

namespace {

// The marker file names markers() looks for; it reports the ones present in this order.
const QStringList kMarkers
    = { QStringLiteral("debug_launcher_tag"), QStringLiteral("ignore_certificate_error_tag"),
          QStringLiteral("ignore_certicifate_tag"), QStringLiteral("ignore_certicifate_error_tag") };

} // namespace

ProgramFolder::ProgramFolder()
{
    // ok_ is false when the temporary folder is invalid or the copy fails.
    ok_ = dir_.isValid()
        && QFile::copy(
            QStringLiteral(KIVRA_BIN_DIR "/kivra_launcher"), dir_.filePath(QStringLiteral("kivra_launcher")));
}

QStringList ProgramFolder::markers() const
{
    QStringList found;
    for (const QString& marker : kMarkers)
        if (QFile::exists(dir_.filePath(marker)))
            found << marker;
    return found;
}

QStringList ProgramFolder::dumps() const
{
    // Only *.dmp files directly in the report subfolder; an empty list when that folder is
    // missing.
    return QDir(dir_.filePath(QStringLiteral("report"))).entryList({ QStringLiteral("*.dmp") }, QDir::Files);
}

std::string ProgramFolder::logEnd(int lines) const
{
    QFile log(dir_.filePath(QStringLiteral("launcher_log")));
    if (!log.open(QIODevice::ReadOnly))
        return "(no launcher_log)";
    // A trailing newline yields an empty last element: for "a\nb\n", logEnd(2) gives "b\n\n".
    const QList<QByteArray> all = log.readAll().split('\n');
    std::string text;
    // max(0, ...) returns the whole log when it is shorter than asked.
    for (int i = std::max(0, all.size() - lines); i < all.size(); ++i)
        text += all.at(i).trimmed().toStdString() + "\n";
    return text;
}

namespace {

// Starts it with the channel mode the process already has.
void startLauncherAsSet(QProcess& process, const ProgramFolder& folder, const QStringList& arguments,
    const QString& platform, const QString& workingDirectory, const QProcessEnvironment& variables)
{
    // An empty working directory means the program folder itself.
    process.setWorkingDirectory(workingDirectory.isEmpty() ? folder.path() : workingDirectory);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    // Inserted last, so the caller's variables override the platform, backend and GPU settings
    // above.
    environment.insert(variables);
    process.setProcessEnvironment(environment);
    process.start(folder.path() + QStringLiteral("/kivra_launcher"), arguments);
}

} // namespace

void startLauncher(QProcess& process, const ProgramFolder& folder, const QStringList& arguments,
    const QString& platform, const QString& workingDirectory, const QProcessEnvironment& variables)
{
    // Standard error goes to the test's own; standard output stays readable from the process.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startLauncherAsSet(process, folder, arguments, platform, workingDirectory, variables);
}

void startLauncherKeepingTerminal(QProcess& process, const ProgramFolder& folder)
{
    // The reverse of startLauncher: output is forwarded and standard error is kept for the caller.
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    startLauncherAsSet(process, folder, {}, QStringLiteral("offscreen"), QString(), QProcessEnvironment());
}

LauncherRun runLauncher(const ProgramFolder& folder, const QStringList& arguments, int boundMs)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    // Its terminal is kept for the caller and then shown as it would have been.
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    startLauncherAsSet(
        process, folder, arguments, QStringLiteral("offscreen"), QString(), QProcessEnvironment());
    LauncherRun run;
    // finished is false on a start beyond the hang bound, on an end beyond boundMs, or on a crash.
    run.finished = process.waitForStarted(kHangBoundMs) && process.waitForFinished(boundMs)
        && process.exitStatus() == QProcess::NormalExit;
    run.elapsedMs = timer.elapsed();
    run.exitCode = process.exitCode();
    // Killed only when it outlived boundMs.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    // Read after the end, then echoed to the test's standard error, so nothing is hidden from the
    // log.
    run.terminal = process.readAllStandardError();
    std::fwrite(run.terminal.constData(), 1, static_cast<std::size_t>(run.terminal.size()), stderr);
    return run;
}

bool waitFor(const std::function<bool()>& condition, int boundMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is checked first, so one that already holds returns true even with a zero
    // bound.
    while (!condition()) {
        if (timer.elapsed() > boundMs)
            return false;
        // Events are served only when an application object exists, so the loop also works without
        // one.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

QByteArray addressReportingPage(const QByteArray& script)
{
    // The page retries every 50 ms until the bridge function exists, sends one getEnv call with
    // location.hash as the name, and then runs the script once.
    return "<!doctype html><script>"
           "var report = setInterval(function () {"
           "  if (typeof __kivra__sendToBrowser__ !== 'function') return;"
           "  clearInterval(report);"
           "  __kivra__sendToBrowser__({kvx: 'k', id: '1', method: 'pc.config.getEnv',"
           "    params: {name: location.hash}});"
        + script + "}, 50);</script>";
}

std::string AgentSide::start(const QList<toolbox::utility_structs::ProfileInfo>& profiles, bool networkCard)
{
    // Without the network card only lo is raised; otherwise bringUpIsolatedNetwork does the whole
    // setup.
    if (!networkCard && !testsupport::setLinkUp("lo", true))
        return "lo did not come up";
    if (const std::string failure = networkCard ? testsupport::bringUpIsolatedNetwork() : std::string();
        !failure.empty())
        return failure;
    // Postway gets the context before the fake agent starts.
    PostwayNameSpace::Postway::Init(&context_);
    if (!agent_.start())
        return "the fake agent did not start";
    auto* config = toolbox::Config::get();
    // notify() sends to serverSendPort, and toolbox::Config now names the fake agent's ports.
    config->setClientSendPort(agent_.clientSendPort());
    config->setClientRecvPort(agent_.clientRecvPort());
    config->setServerSendPort(agent_.serverSendPort());
    config->setServerRecvPort(agent_.serverRecvPort());
    // Taken after the fake agent is up; this fails when another process already holds the mutex.
    if (!toolbox::process::createServiceMutex())
        return "the agent's mutex is taken";
    QJsonArray results;
    for (const toolbox::utility_structs::ProfileInfo& profile : profiles)
        results.append(profile.toJson());
    // Fixed replies: the given profiles, launchApp true, an empty getDir and a fixed user agent
    // string.
    agent_.setReply(QStringLiteral("getProfileList"), true, results);
    agent_.setReply(QStringLiteral("launchApp"), true, QJsonArray { true });
    agent_.setReply(QStringLiteral("getDir"), true, QJsonArray { "" });
    agent_.setReply(QStringLiteral("getUserAgent"), true, QJsonArray { "Kivra/4.2.3 test" });
    // The default page, until servePage or serveRedirectTo replaces it.
    servePage("<!doctype html><p>launcher</p>");
    return std::string();
}

void AgentSide::servePage(const QByteArray& page)
{
    // The page travels base64-encoded as the single result of getBinaryResource.
    agent_.setReply(
        QStringLiteral("getBinaryResource"), true, QJsonArray { QString::fromLatin1(page.toBase64()) });
}

void AgentSide::serveRedirectTo(const QString& address)
{
    // Redirects by a script that assigns location.href.
    servePage("<!doctype html><script>location.href = '" + address.toLatin1() + "';</script>");
}

bool AgentSide::notify(const QString& topic)
{
    // A PUSH sender on the fake agent's server send port; the send waits at most 1000 ms.
    PostwayNameSpace::Sender sender(&context_, ZMQ_PUSH, agent_.serverSendPort(), L"test");
    return sender.SendMsg(
        { "KV_LAUNCHER_NAME", toolbox::ipc_define::PublishMsg(topic).toStdString() }, 1000, {});
}

std::string AgentSide::askedOperations() const
{
    std::string text;
    // Method names in the order the fake agent recorded them, joined by spaces.
    for (const testsupport::FakeAgent::Request& request : agent_.requests())
        text += (text.empty() ? "" : " ") + request.method.toStdString();
    return text;
}

bool AgentSide::waitForRequest(const QString& method, int boundMs)
{
    // method is captured by reference; this is sound because waitFor returns before this call
    // does.
    return waitFor([this, &method] { return !agent_.requests(method).empty(); }, boundMs);
}

bool AgentSide::closeLauncher(QProcess& launcher)
{
    // The subscriber joins a moment after the window shows; a notice before that is lost.
    waitFor(
        [this, &launcher] {
            // A launcher that has already ended gets no further notices.
            if (launcher.state() == QProcess::NotRunning)
                return true;
            // Resent each round because notices sent before the launcher subscribes are lost; each
            // round waits up to 500 ms.
            notify(QStringLiteral("closeLauncher"));
            launcher.waitForFinished(500);
            return launcher.state() == QProcess::NotRunning;
        },
        kHangBoundMs);
    // True only for a normal exit with code 0 within the bound.
    const bool ended = launcher.state() == QProcess::NotRunning
        && launcher.exitStatus() == QProcess::NormalExit && launcher.exitCode() == 0;
    // A launcher still running after the bound is killed and reaped.
    if (launcher.state() != QProcess::NotRunning) {
        launcher.kill();
        launcher.waitForFinished(5000);
    }
    return ended;
}

} // namespace launcher_program
