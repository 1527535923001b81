/*
 * Drives the launcher from start-up to its windows and answers the agent's bus notices.
 * startLauncher runs its steps in a fixed order, and each step can end the run with -1. The
 * windows are PageViewerIF objects made by createViewer, and the main one is registered as the
 * foreground window. onBusMessage runs on the subscriber's thread and reaches the GUI thread only
 * through a queued signal or postToGui.
 */
#include "worker.h"

#include "cef/cef_initializer.h"
#include "cef/js_api/js_call_handler.h"
#include "ipc_interface/agent_client.h"
#include "ipc_interface/launcher_calls.h"
#include "launcher_state.h"
#include "runtime_folder_box.h"
#include "ui/main_window.h"

#include <common/qstring_conversion.h>
#include <hostos/network.h>
#include <postway/bus_authentication.h>
#include <postway/postway.h>
#include <postway/subscriber.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/publish_msg.h>
#include <toolbox/log/logger.h>
#include <toolbox/process.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QWidget>

namespace kivra_launcher {

namespace {

// The agent makes the bus keys as it starts; until then no socket of the launcher gets in.
constexpr int kBusKeysWaitMs = 5000;
// How long one start of the agent may take to show its mutex, and how often the launcher looks: an agent
// that is up in 100 ms lets the launcher go on then, not after the whole second.
constexpr int kAgentStartWaitMs = 1000;
constexpr int kAgentCheckStepMs = 10;

// Example: a 312×455 size around (960, 540) gives a rectangle whose top left is (805, 313), since
// moveCenter works from Qt's inclusive right and bottom edges.
QRect centredOn(const QPoint& centre, const QSize& size)
{
    QRect rect(QPoint(0, 0), size);
    rect.moveCenter(centre);
    return rect;
}

QPoint screenCentre()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().center() : QPoint();
}

void postToGui(std::function<void()> action)
{
    // Queued on the application object, the action runs later in the GUI thread's event loop;
    // while no application exists, the action is dropped.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(action), Qt::QueuedConnection);
}

} // namespace

bool ensureAgentRunning()
{
    // The counter runs from 10 down to 2, so there are at most nine launches. An agent that is
    // already running is never launched, and a launch that shows its mutex ends the loop at the
    // next test.
    for (int counter = 10; !toolbox::process::hasServiceRunning() && counter != 1; --counter) {
        toolbox::process::launchService(QString());
        const QDeadlineTimer started(kAgentStartWaitMs);
        while (!toolbox::process::hasServiceRunning() && !started.hasExpired())
            QThread::msleep(kAgentCheckStepMs);
    }
    return toolbox::process::hasServiceRunning();
}

Worker::Worker(zmq::context_t* context)
    : context_(context)
    , subscriber_(std::make_unique<PostwayNameSpace::Subscriber>(context))
{
}

Worker::~Worker()
{
    if (addProfileViewer_) {
        addProfileViewer_->close();
        deleteAddProfileViewer();
    }
    setForegroundWindow(nullptr);
    delete mainViewer_;
    mainViewer_ = nullptr;
    subscriber_->Stop();
    subscriber_.reset();
}

int Worker::startLauncher()
{
    // The folder comes first: the bus keys and the lock files that the following steps use live in
    // it.
    if (!ensurePrivateRuntimeFolder())
        return -1;
    PostwayNameSpace::Postway::Init(context_);
    // Atomic: of two launchers started together exactly one holds the mutex.
    if (!toolbox::process::createLauncherMutex())
        return -1;
    if (!ensureAgentRunning())
        return -1;
    startSubscriber();
    toolbox::log::Logger::get()->startWork(QStringLiteral("launcher_log"));
    toolbox::log::Logger::get()->loggerTypeManager()
        << QStringList() << QStringLiteral("message") << QStringLiteral("function")
        << QStringLiteral("warning") << QStringLiteral("error");
    initializeEngine();
    // Set right after Initialize, so a -1 from checkNetwork or showFirstViewer still lets main
    // shut the engine down.
    engineStarted_ = true;
    if (!checkNetwork())
        return -1;
    return showFirstViewer();
}

void Worker::initializeEngine()
{
    cefInitializer()->Initialize();
}

void Worker::startSubscriber()
{
    QElapsedTimer waited;
    waited.start();
    // Polls every 50 ms for at most kBusKeysWaitMs; on time-out it goes on without the keys.
    while (!PostwayNameSpace::BusKeys::Exist() && waited.elapsed() < kBusKeysWaitMs)
        QThread::msleep(50);
    // Without the keys yet the subscriber keeps looking for them and joins once they appear. An agent that
    // found its usual ports taken stores others a moment after its start: the subscriber follows them.
    subscriber_->FollowPort([] { return toolbox::Config::get()->clientRecvPort(); });
    subscriber_->Start(toolbox::Config::get()->clientRecvPort(), "KV_LAUNCHER_NAME",
        [this](const char* data, unsigned int size, bool ended, void*&, unsigned int&) {
            onBusMessage(data, size, ended);
        });
}

bool Worker::checkNetwork()
{
    // Loops until the network answers or the user leaves. No connection and blocked access get
    // different texts, and Retry waits 200 ms before testing again.
    for (;;) {
        QString text;
        if (!hostos::network::hasConnectInternet())
            text = QStringLiteral("网络错误：网络未连接。");
        else if (hostos::network::tryAccessNetwork())
            return true;
        else
            text = QStringLiteral("网络错误：程序可能被其他软件限制访问网络，如360等。");
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("错误"), text);
        QPushButton* retry = box.addButton(QStringLiteral("重试"), QMessageBox::ActionRole);
        box.addButton(QStringLiteral("退出"), QMessageBox::ActionRole);
        box.exec();
        // Any button but Retry, or closing the box without a button, counts as exit.
        if (box.clickedButton() != retry)
            return false;
        QThread::msleep(200);
    }
}

int Worker::showFirstViewer()
{
    ipc_interface::startAgentIfStopped();
    const auto profiles
        = ipc_interface::getProfileList().value_or(QList<toolbox::utility_structs::ProfileInfo>());
    // A single profile that is not in use is started by the agent straight away, and the launcher
    // ends without a window. One profile in use, or several, get the choosing page; a failed list
    // counts as empty and gets the first-profile page.
    if (profiles.size() == 1 && !profiles.first().isUsing) {
        ipc_interface::launchApp(profiles.first().id);
        return -1;
    }
    const int type = profiles.isEmpty() ? 1 : 2;
    const QSize size = type == 1 ? QSize(312, 455) : QSize(426, 497);
    mainViewer_ = createViewer(type, centredOn(screenCentre(), size));
    // dynamic_cast reaches the QWidget base of the window behind the interface; a viewer that is
    // no QWidget registers null.
    setForegroundWindow(dynamic_cast<QWidget*>(mainViewer_));
    mainViewer_->show();
    return 0;
}

void Worker::showAddProfileViewer()
{
    if (addProfileViewer_) {
        addProfileViewer_->close();
        deleteAddProfileViewer();
    }
    const QPoint centre = mainViewer_ ? mainViewer_->frameGeometry().center() : screenCentre();
    addProfileViewer_ = createViewer(3, centredOn(centre, QSize(312, 455)));
    addProfileViewer_->show();
    setAddProfileViewerOpen(true);
}

void Worker::closeAddProfileViewer()
{
    if (!addProfileViewer_)
        return;
    addProfileViewer_->close();
    deleteAddProfileViewer();
}

void Worker::exitLauncher()
{
    // Only closes the windows: deleting them is left to the destructor.
    if (addProfileViewer_)
        addProfileViewer_->close();
    if (mainViewer_)
        mainViewer_->close();
}

PageViewerIF* Worker::createViewer(int type, const QRect& rect)
{
    return new ui::MainWindow(type, rect, nullptr);
}

void Worker::deleteAddProfileViewer()
{
    delete addProfileViewer_;
    addProfileViewer_ = nullptr;
    setAddProfileViewerOpen(false);
}

void Worker::onBusMessage(const char* data, unsigned int size, bool ended)
{
    if (ended)
        return;
    toolbox::ipc_define::PublishMsg message(QString(), QStringLiteral("notification"));
    if (!message.fromString(common::get_qstring(std::string(data, size))))
        return;
    const QString topic = message.topic();
    if (topic == QLatin1String("closeLauncher")) {
        // Emitted on the subscriber thread while the Worker lives on the GUI thread, so Qt's
        // automatic connection queues exitLauncher there.
        emit js_api::JsCallHandler::instance().exitLauncherSignal();
    } else if (topic == QLatin1String("changeLauncherToForeground")) {
        // Widgets may be touched only on the GUI thread, so raising the window is posted there.
        // The QPointer behind foregroundWindow gives null for a window that is already deleted.
        postToGui([] {
            if (QWidget* window = foregroundWindow()) {
                window->raise();
                window->activateWindow();
            }
        });
    } else if (topic == QLatin1String("pushMsgToBrowser")) {
        // worker() is cleared before the Worker is deleted, so no push starts while the pages are
        // being torn down.
        if (worker())
            js_api::sendToAllBrowsers(message.argumentAt(0).toString().toStdString());
    } else if (topic == QLatin1String("setupDownloadCompleted")
        || topic == QLatin1String("readyToUpdateSettings")) {
        // Ends the event loop with status 1, which run and main pass on as the process's exit
        // code.
        postToGui([] { QCoreApplication::exit(1); });
    }
}

} // namespace kivra_launcher
