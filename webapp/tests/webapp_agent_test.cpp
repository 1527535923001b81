// The agent's start-up check installs the shipped settings from the built pack and runs on them: the
// files carry the keys the settings store reads. In a private network, so nothing leaves the machine.
#include "pack_engine.h"

#include <packreader/res_loader.h>
#include <testsupport/private_network.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QJsonDocument packDocument(const QString& name)
{
    return QJsonDocument::fromJson(resource::ResLoader::get(webapp_test::packPath())
                                       ->getFileText(QStringLiteral("setting/") + name)
                                       .toUtf8());
}

QJsonDocument installedDocument(const QString& name)
{
    QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Dumel/Kivra/") + name);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
}

// Runs the agent in the folder until it ends by itself (no client program runs, so it quits); the wait
// status, or -1 when it had to be killed.
int runAgentUntilItQuits(const QString& folder, int boundMs)
{
    const QByteArray program = QFile::encodeName(folder + QStringLiteral("/kivra_agent"));
    const QByteArray directory = QFile::encodeName(folder);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(directory.constData()) != 0)
            _exit(126);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Other tests add queues to the shared test CUPS server meanwhile; the agent would register
        // them in the settings it installs. A missing socket leaves it no printer.
        const QByteArray noCups = directory + "/no-cups.sock";
        setenv("CUPS_SERVER", noCups.constData(), 1);
        char* const argv[] = { const_cast<char*>(program.constData()), nullptr };
        execv(program.constData(), argv);
        _exit(127);
    }
    if (pid < 0)
        return -1;
    QDeadlineTimer deadline(boundMs);
    while (!deadline.hasExpired()) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        QThread::msleep(50);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

} // namespace

TEST(WebappPack, TheAgentInstallsTheShippedSettingsAndRunsOnThem)
{
    testsupport::expectPassedInPrivateNetwork(testsupport::runInPrivateNetwork([]() -> std::string {
        const std::string network = testsupport::bringUpIsolatedNetwork();
        if (!network.empty())
            return network;
        QTemporaryDir folder;
        if (!folder.isValid() || !QDir(folder.path()).mkpath(QStringLiteral("Resources"))
            || !QFile::copy(
                QStringLiteral(KIVRA_BIN_DIR "/kivra_agent"), folder.filePath(QStringLiteral("kivra_agent")))
            || !QFile::copy(
                webapp_test::packPath(), folder.filePath(QStringLiteral("Resources/sorbane.pak"))))
            return "could not make the program folder";
        const int status = runAgentUntilItQuits(folder.path(), 60000);
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "the agent did not quit by itself with 0: status " + std::to_string(status);
        for (const QString& name : { QStringLiteral("Settings-Basis.json"),
                 QStringLiteral("Settings-App.json"), QStringLiteral("Settings-Env.json") }) {
            const QJsonDocument shipped = packDocument(name);
            if (!shipped.isObject())
                return name.toStdString() + " of the pack is no JSON object";
            const QJsonDocument installed = installedDocument(name);
            if (!installed.isObject())
                return name.toStdString() + " was not installed";
            QJsonObject kept = installed.object();
            // The agent gives the installation its serial at its first start.
            if (name == QLatin1String("Settings-App.json"))
                kept.insert(QStringLiteral("sn"), shipped.object().value(QStringLiteral("sn")));
            if (kept != shipped.object())
                return name.toStdString() + " was installed as " + installed.toJson().toStdString();
        }
        if (QFile::exists(folder.filePath(QStringLiteral("service_log"))))
            return "the agent left its log";
        return std::string();
    }));
}
