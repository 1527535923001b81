// The launcher: weeds out engine sub-processes and second launchers, turns its switches into marker
// files and hands over to the Worker.
#include "cef/cef_initializer.h"
#include "cef/js_api/js_call_handler.h"
#include "cef/marker_files.h"
#include "launcher_state.h"
#include "worker.h"

#include <faultcatch/faultcatch.h>
#include <pageshell/remote_debugging.h>
#include <toolbox/kivra_path_info.h>
#include <toolbox/log/console_echo.h>
#include <toolbox/log/logger.h>
#include <toolbox/process.h>
#include <toolbox/report_files.h>

#include <QApplication>
#include <QFile>
#include <QIcon>

#include <zmq.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The dump's file and its index line are made ready now: the crash path may take no lock and build no
// path, or a crash while the report index is locked would hang the launcher with its mutex held.
void prepareCrashDump()
{
    const QString folder = toolbox::utility::privateReportDir();
    if (!folder.isEmpty())
        Faultcatch::SetReportFolder(QFile::encodeName(folder).toStdString(), "KV_LAUNCHER_NAME");
    Faultcatch::Register({});
}

void applySwitch(int argc, char* argv[])
{
    if (argc != 2)
        return;
    if (std::strcmp(argv[1], "-d") == 0)
        kivra_launcher::createDebugTag();
    else if (std::strcmp(argv[1], "-ic") == 0)
        kivra_launcher::createIgnoreCertificateErrorTag();
}

int run(int argc, char* argv[])
{
    QApplication application(argc, argv);
    application.setWindowIcon(QIcon(QStringLiteral(":applicationIcon/kivra_launcher.ico")));
    prepareCrashDump();

    auto context = std::make_unique<zmq::context_t>();
    auto* worker = new kivra_launcher::Worker(context.get());
    kivra_launcher::setWorker(worker);
    auto& handler = kivra_launcher::js_api::JsCallHandler::instance();
    QObject::connect(&handler, &kivra_launcher::js_api::JsCallHandler::showAddProfileViewerSignal, worker,
        &kivra_launcher::Worker::showAddProfileViewer);
    QObject::connect(&handler, &kivra_launcher::js_api::JsCallHandler::closeAddProfileViewerSignal, worker,
        &kivra_launcher::Worker::closeAddProfileViewer);
    QObject::connect(&handler, &kivra_launcher::js_api::JsCallHandler::exitLauncherSignal, worker,
        &kivra_launcher::Worker::exitLauncher);

    int status = worker->startLauncher();
    if (status >= 0)
        status = QApplication::exec();
    toolbox::process::releaseLauncherMutex();
    // Also when the launcher ends without a window: left to the process's end, the log thread's last words
    // would come after the console's filter is gone and reach the terminal.
    toolbox::log::Logger::get()->stopWork();
    // The pages need the engine's profile and the subscriber pushes into them: both go first.
    const bool engineStarted = worker->engineStarted();
    kivra_launcher::setWorker(nullptr);
    delete worker;
    if (engineStarted)
        kivra_launcher::cefInitializer()->Shutdown();
    context.reset();
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    toolbox::log::setUpConsoleEcho();
    if (kivra_launcher::cefInitializer()->ExecuteSecondaryProcess() >= 0)
        return 0;
    if (toolbox::process::hasLauncherRunning())
        return 0;
    // The markers and the log live in the program folder, never where the launcher was started from.
    if (!toolbox::utility::setPluginsDir(argc, argv) || !toolbox::enterProgramFolder())
        return 1;
    // The engine reads its switches from the arguments too: the remote-debugging ones go before it can.
    pageshell::remote_debugging::dropFromArguments(argc, argv);
    applySwitch(argc, argv);
    const int status = run(argc, argv);
    // Both switches serve the one run they were given to.
    kivra_launcher::removeDebugTag();
    kivra_launcher::removeIgnoreCertificateErrorTag();
    std::exit(status);
}
