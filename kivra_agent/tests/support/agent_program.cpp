/*
 * Builds and drives a real agent run for the process-level tests. ProgramFolder lays out a
 * temporary installation: the copied agent, two argv-recording stubs and a resource pack.
 * ChildProcess forks and execs a program in that folder and reaps it. The free functions poll the
 * running agent over its client-send port until it answers, lists a printer, or a stub record
 * appears. Each wait is a deadline loop that sleeps between tries, so a busy machine only
 * lengthens a run, while a hang ends at the bound.
 */
#include "support/agent_program.h"

#include "support/bus_call.h"

#include "fake_program.h"

#include <testsupport/zip_pack.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/request_msg.h>
#include <toolbox/utility_structs/printer_info.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace agent_test {

// Each step stops at the first thing it cannot do and leaves that reason in failure_, so later
// steps never run on a half-built folder.
ProgramFolder::ProgramFolder(const QString& capiUrl)
{
    if (!dir_.isValid()) {
        failure_ = QStringLiteral("no temporary folder");
        return;
    }
    if (!QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/kivra_agent"), agent())
        || !QFile::setPermissions(
            agent(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        failure_ = QStringLiteral("could not copy the agent");
        return;
    }
    if (!writeArgvRecorder(file(QStringLiteral("kivra_launcher")), launcherRecord())
        || !writeArgvRecorder(file(QStringLiteral("Kivra")), kivraRecord())) {
        failure_ = QStringLiteral("could not write the stubs");
        return;
    }
    const QByteArray basis = R"({"version": "1.0", "capi_url": ")" + capiUrl.toUtf8() + R"("})";
    if (!QDir(path()).mkpath(QStringLiteral("Resources"))
        || !testsupport::writePack(file(QStringLiteral("Resources/sorbane.pak")),
            { { QStringLiteral("setting/Settings-App.json"), R"({"sn": "", "general": {}})" },
                { QStringLiteral("setting/Settings-Env.json"), R"({"lang": "zh"})" },
                { QStringLiteral("setting/Settings-Basis.json"), basis } }))
        failure_ = QStringLiteral("could not write the resource pack");
}

ChildProcess::~ChildProcess()
{
    // Only a child that has not been reaped is killed; the bounded wait then reaps it.
    if (isRunning()) {
        kill(SIGKILL);
        waitForExit(10000);
    }
}

// Every argv byte array is built before fork, so the child only uses memory that is already set
// up; argv[0] is the program path and the list ends in the nullptr that execv needs.
bool ChildProcess::start(const QString& program, const QString& workingDir, const QStringList& arguments)
{
    const QByteArray path = QFile::encodeName(program);
    const QByteArray folder = QFile::encodeName(workingDir);
    std::vector<QByteArray> texts { path };
    for (const QString& argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // A failed chdir exits 126 and a failed exec exits 127, so the parent's wait status tells
        // which step failed (exitText shows "exit 126" or "exit 127").
        if (chdir(folder.constData()) != 0)
            _exit(126);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execv(path.constData(), argv.data());
        _exit(127);
    }
    // A failed fork leaves pid_ at -1, which turns isRunning, kill and waitForExit into no-ops.
    return pid_ > 0;
}

std::optional<int> ChildProcess::waitForExit(int milliseconds)
{
    // Once reaped, the cached status is returned at once, since the same child cannot be waited
    // for twice.
    if (status_ || pid_ <= 0)
        return status_;
    QDeadlineTimer deadline(milliseconds);
    // The do/while always makes one WNOHANG poll, so waitForExit(0) is a single non-blocking
    // check; larger bounds poll every 20 ms.
    do {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            break;
        }
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return status_;
}

bool ChildProcess::isRunning()
{
    return pid_ > 0 && !waitForExit(0).has_value();
}

void ChildProcess::kill(int signal)
{
    // No signal goes to a reaped pid, whose number may already belong to another process.
    if (pid_ > 0 && !status_)
        ::kill(pid_, signal);
}

bool waitUntilAgentAnswers(int boundMs)
{
    // Any non-empty reply counts, even an error for the unknown "noSuchOperation"; it only proves
    // the agent answers. Each try waits at most 500 ms.
    QDeadlineTimer deadline(boundMs);
    while (!deadline.hasExpired()) {
        const std::optional<std::string> reply = callAgent(toolbox::Config::get()->clientSendPort(),
            toolbox::ipc_define::RequestMsg(QStringLiteral("noSuchOperation")).toStdString(), 500);
        if (reply && !reply->empty())
            return true;
        QThread::msleep(100);
    }
    return false;
}

toolbox::ipc_define::ResponseMsg callRunningAgent(const QString& method, const QVariantList& arguments)
{
    toolbox::ipc_define::RequestMsg request(method);
    for (const QVariant& argument : arguments)
        request.addArgument(argument);
    toolbox::ipc_define::ResponseMsg response;
    const std::optional<std::string> reply
        = callAgent(toolbox::Config::get()->clientSendPort(), request.toString().toStdString());
    // Without a reply the default-constructed ResponseMsg is returned.
    if (reply)
        response.fromString(QString::fromStdString(*reply));
    return response;
}

int waitForPrinterId(int profile, const QString& queue, int boundMs)
{
    QDeadlineTimer deadline(boundMs);
    while (!deadline.hasExpired()) {
        const toolbox::ipc_define::ResponseMsg printers
            = callRunningAgent(QStringLiteral("getPrinterList"), { profile });
        // Each result is a PrinterInfo JSON text; the first printer named like the queue gives the
        // id, else the poll repeats after 200 ms.
        for (int i = 0; i < printers.resultsCount(); ++i) {
            const auto printer
                = toolbox::utility_structs::PrinterInfo::fromJson(printers.resultAt(i).toString());
            if (printer.name() == queue)
                return printer.id();
        }
        QThread::msleep(200);
    }
    return -1;
}

QStringList recordLines(const QString& path, int boundMs)
{
    QDeadlineTimer deadline(boundMs);
    // Only the file's appearance is awaited here; when it never appears within the bound the
    // result is an empty list without any read.
    while (!QFile::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    return QFile::exists(path) ? waitForLines(path) : QStringList();
}

} // namespace agent_test
