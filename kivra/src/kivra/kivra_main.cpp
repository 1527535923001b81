#include "kivra/kivra_main.h"

#include "app_global/app_global.h"
#include "cefclient/cef_initializer.h"
#include "ipc_interface/session_calls.h"
#include "js_api/ansy_js_handler.h"
#include "kivra/engine_access.h"
#include "kivra/subscribe_handler.h"
#include "message/main_window_msg.h"
#include "ui/app_main_window.h"
#include "ui/js_cef_dlg_manger.h"
#include "ui/notification_manager.h"

#include <faultcatch/faultcatch.h>
#include <hostos/runtime_folder.h>
#include <pageshell/cef_wgt.h>
#include <pageshell/pageshell_initializer.h>
#include <pageshell/remote_debugging.h>
#include <postway/postway.h>
#include <toolbox/command_line_option.h>
#include <toolbox/kivra_path_info.h>
#include <toolbox/log/console_echo.h>
#include <toolbox/log/logger.h>
#include <toolbox/log/normal_log.h>
#include <toolbox/process.h>
#include <toolbox/report_files.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPointer>

#include <cstdio>
#include <memory>

#include <unistd.h>
#include <zmq.hpp>

// Outside any namespace, as the resource initializer must be called.
static void initKivraResources()
{
    Q_INIT_RESOURCE(kivra);
    Q_INIT_RESOURCE(kivra_icons);
}

namespace kivra {

namespace {

const char kDumpName[] = "Kivra";

QString logFileName(int profileId)
{
    return QStringLiteral("kivra_log_") + QString::number(profileId);
}

} // namespace

void startProfileLog(int profileId)
{
    toolbox::log::Logger* logger = toolbox::log::Logger::get();
    logger->startWork(logFileName(profileId));
    logger->loggerTypeManager() << QStringList { QStringLiteral("message"), QStringLiteral("function"),
        QStringLiteral("warning"), QStringLiteral("error") };
}

void stopProfileLog(int profileId)
{
    toolbox::log::Logger::get()->stopWork();
    QFile::remove(logFileName(profileId));
}

namespace {

// Runs inside the signal handler after faultcatch wrote the dump and its index line. Ending with the
// ordinary exit here would run destructors that may meet a lock of the crashed thread (the log's); the
// log file stays beside the dump.
void onCrash(const Faultcatch::ExceptionInfo&)
{
    _exit(1);
}

} // namespace

void installCrashHandler()
{
    Faultcatch::Register(onCrash);
    const QString reportDir = toolbox::utility::privateReportDir();
    if (!reportDir.isEmpty())
        Faultcatch::SetReportFolder(QFile::encodeName(reportDir).toStdString(), kDumpName);
    app_global::startServiceGuardian();
}

// Pages must go before the engine's profile: web dialogs whose deferred deletion never ran after the
// event loop, and developer tools windows.
void deleteRemainingPageWindows()
{
    // Only windows of their own: a child window (a dialog's page popup, the settings dialog) goes with its
    // parent, and deleting it alone would leave the parent holding a dangling pointer.
    QList<QPointer<QWidget>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->parentWidget() == nullptr) {
            windows.append(widget);
        }
    }
    for (const QPointer<QWidget>& widget : windows) {
        if (widget != nullptr
            && (widget->findChild<ui::CefWgt*>() != nullptr
                || qobject_cast<ui::CefDevToolWgt*>(widget.data()) != nullptr)) {
            delete widget.data();
        }
    }
}

namespace {

// A profile folder without its settings file is one the agent removed while the engine still wrote into
// it; a removal that failed leaves the settings file, and the folder stays.
void removeLeftProfileFolder(int profileId)
{
    if (!app_global::isCurrentProfileRemoved())
        return;
    const QDir folder(toolbox::kivraPathInfo()->profileDir(profileId));
    if (folder.exists() && !folder.exists(QStringLiteral("Settings-Local.json")))
        QDir(folder).removeRecursively();
}

} // namespace

void initResources()
{
    initKivraResources();
    // Every window of the program carries it, for the task bar and the window switcher.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":applicationIcon/kivra_app.ico")));
}

MainWindowSet::MainWindowSet()
    : notices_(std::make_unique<ui::NotificationManager>())
    , window_(std::make_unique<ui::AppMainWindow>())
{
    ui::AppMainWindow* window = window_.get();
    SubscribeHandler* subscriber = SubscribeHandler::get();
    QObject::connect(
        subscriber, &SubscribeHandler::setupDownloaded, window, &ui::AppMainWindow::setupDownloaded);
    QObject::connect(subscriber, &SubscribeHandler::readyToUpdateSettings, window,
        &ui::AppMainWindow::readyToUpdateSettings);
    QObject::connect(subscriber, &SubscribeHandler::changeMainWindowToFront, window,
        &ui::AppMainWindow::changeMainWindowToFront);
    QObject::connect(
        subscriber, &SubscribeHandler::exitMainWindow, window, &ui::AppMainWindow::exitMainWindow);

    notices_->registerViewers();
    QObject::connect(
        subscriber, &SubscribeHandler::appNotify, notices_.get(), &ui::NotificationManager::notify);
    QObject::connect(notices_.get(), SIGNAL(notifyMainWindownSignal(message::MainWindowMsg)), window,
        SLOT(notify(message::MainWindowMsg)));

    QObject::connect(js_api::AnsyJsHandler::instance(), SIGNAL(jsMsgToMainWindow(message::MainWindowMsg)),
        window, SLOT(notify(message::MainWindowMsg)));
}

MainWindowSet::~MainWindowSet()
{
    app_global::setMainWindow(nullptr);
    window_.reset();
    notices_.reset();
}

void MainWindowSet::open(const QString& url)
{
    app_global::setStartURL(url);
    window_->initWindow(url);
    app_global::setMainWindow(window_.get());
    window_->show();
    if (app_global::cefInitializer()->profileInMemory())
        notices_->showProfileInMemory();
    ui::JsCefDlgManger::instance();
}

int runMainWindow(QApplication& app)
{
    MainWindowSet windows;
    // Subscribed once every receiver is connected, so that no notice is lost.
    SubscribeHandler::get()->start();
    windows.open(ipc_interface::getStartURL());
    return app.exec();
}

int kivraMain(int argc, char** argv)
{
    toolbox::log::setUpConsoleEcho();
    if (argc < 1) {
        return 0;
    }
    toolbox::utility::setPluginsDir(argc, argv);
    // Its log lives in the program folder, never where the program was started from.
    if (!toolbox::enterProgramFolder())
        return 1;
    // The engine reads its switches from the arguments too: the remote-debugging ones go before it can.
    pageshell::remote_debugging::dropFromArguments(argc, argv);
    // The engine registers its schemes only before the application object exists; its sub-processes are
    // its own program, so this never runs one.
    engineInitializer()->ExecuteSecondaryProcess();
    auto app = std::make_unique<QApplication>(argc, argv);
    initResources();
    message::registerMainWindowMsgType();

    std::unique_ptr<zmq::context_t> context;
    try {
        context = std::make_unique<zmq::context_t>(1, 1023);
    } catch (const zmq::error_t& error) {
        std::fprintf(stderr, "Kivra: no message bus context: %s\n", error.what());
        return 1;
    }
    PostwayNameSpace::Postway::Init(context.get());
    installCrashHandler();

    int exitCode = 1;
    const int profileId = toolbox::commandLineOption().profileId;
    QString noRuntimeFolder;
    if (hostos::privateRuntimeFolder(&noRuntimeFolder).isEmpty())
        std::fprintf(stderr, "Kivra: no private runtime folder: %s\n", qUtf8Printable(noRuntimeFolder));
    // One main program per profile: a second one would take the first one's log away at its exit.
    if (profileId >= 0 && toolbox::process::createKivraProfileMutex(profileId)) {
        toolbox::process::createKivraAppMutex();
        app_global::setProfileID(profileId);
        startProfileLog(profileId);
        toolbox::log::NormalLog(QStringLiteral("message"), QStringLiteral("src\\main"), 75)
            << QStringLiteral("app_global::setProfileID: ") << QString::number(profileId);
        engineInitializer()->Initialize();
        exitCode = runMainWindow(*app);
        // The windows are gone: a call still waiting on the agent (a page's, the guardian's heartbeat) is
        // given up now rather than after its time-out, and no new one starts. An agent that hangs would
        // otherwise keep the program, its tray icon and its lock for 10 s a call.
        context->shutdown();
        app_global::stopServiceGuardian();
        SubscribeHandler::get()->stop();
        deleteRemainingPageWindows();
        js_api::AnsyJsHandler::destroy();
        engineInitializer()->Shutdown();
        stopProfileLog(profileId);
    }
    app_global::stopServiceGuardian();
    PostwayNameSpace::Postway::Init(nullptr);
    context.reset();
    // The engine's storage writes its last files while the application object goes.
    app.reset();
    if (profileId >= 0)
        removeLeftProfileFolder(profileId);
    return exitCode;
}

} // namespace kivra
