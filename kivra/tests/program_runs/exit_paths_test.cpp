// The main program's whole run in this process, through its entry point's body, against a fake agent on
// the real bus: the ways its event loop ends and the exit code each gives. Every case runs in a process
// of its own (one engine and one application per process). A timer made with the application drives the
// program as a user would, through the windows it shows.
#include "app_global/app_global.h"
#include "ipc_interface/printer_calls.h"
#include "ipc_interface/session_calls.h"
#include "js_api/ansy_js_handler.h"
#include "js_api/api_table.h"
#include "kivra/kivra_main.h"
#include "ui/app_main_window.h"
#include "ui/js_cef_dlg.h"
#include "ui/js_cef_dlg_manger.h"
#include "ui/status_button.h"

#include <postway/postway.h>
#include <postway/sender.h>
#include <testsupport/fake_agent.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/publish_msg.h>
#include <toolbox/js/js_request_json.h>
#include <toolbox/js/js_response_json.h>
#include <toolbox/process.h>
#include <toolbox/utility_structs/user_config.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <zmq.hpp>

namespace {

constexpr int kProfile = 7;

zmq::context_t& testContext()
{
    static zmq::context_t context(1, 1023);
    return context;
}

// What the timer does on each tick while the program runs.
std::function<void()>& driverStep()
{
    static std::function<void()> step;
    return step;
}

// Runs as the program makes its application object.
void installDriver()
{
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        if (driverStep())
            driverStep()();
    });
    timer->start(100);
}

ui::AppMainWindow* mainWindow()
{
    return dynamic_cast<ui::AppMainWindow*>(app_global::mainWindow());
}

template <typename Button> Button* buttonWithText(QWidget* parent, const QString& text)
{
    for (Button* button : parent->findChildren<Button*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

class ExitPathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        // The profile's log is written to the working directory.
        ASSERT_TRUE(QDir::setCurrent(folder_.path()));
        PostwayNameSpace::Postway::Init(&testContext());
        ASSERT_TRUE(agent_.start());
        toolbox::Config* ports = toolbox::Config::get();
        ports->setClientSendPort(agent_.clientSendPort());
        ports->setClientRecvPort(agent_.clientRecvPort());
        ports->setServerSendPort(agent_.serverSendPort());
        ports->setServerRecvPort(agent_.serverRecvPort());
        // Held here, so that the program's guardian sends heartbeats rather than starting an agent.
        ASSERT_TRUE(toolbox::process::createServiceMutex());
        agent_.setDefaultResponder([](const testsupport::FakeAgent::Request& request) {
            return testsupport::FakeAgent::replyText(requestId(request), true, { true });
        });
        agent_.setReply(QStringLiteral("getStartURL"), true, { QStringLiteral("about:blank") });
        agent_.setReply(QStringLiteral("getDir"), true, { folder_.filePath(QStringLiteral("engine")) });
        setStoredConfig(QStringLiteral("ask"));
        agent_.setResponder(
            QStringLiteral("getUserConfig"), [this](const testsupport::FakeAgent::Request& request) {
                std::lock_guard<std::mutex> lock(configMutex_);
                return testsupport::FakeAgent::replyText(requestId(request), true, { storedConfig_ });
            });
        agent_.setResponder(
            QStringLiteral("setUserConfig"), [this](const testsupport::FakeAgent::Request& request) {
                std::lock_guard<std::mutex> lock(configMutex_);
                storedConfig_ = request.parameters.at(1).toString();
                return testsupport::FakeAgent::replyText(requestId(request), true, { true });
            });

        // The agent serves on this test's bus context before the program makes its own: the program
        // destroys its context at the end, which waits for every socket made in it.
        app_global::setProfileID(kProfile);
        while (agent_.requests().empty())
            ipc_interface::heartBeat();
        agent_.clearRequests();
        qAddPreRoutine(installDriver);
    }

    void TearDown() override
    {
        driverStep() = nullptr;
        agent_.stop();
        toolbox::process::releaseServiceMutex();
    }

    static QString requestId(const testsupport::FakeAgent::Request& request)
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(request.text))
            .object()
            .value(QStringLiteral("id"))
            .toString();
    }

    void setStoredConfig(const QString& closeButtonAction)
    {
        toolbox::utility_structs::UserConfig config;
        config.closeButtonAction = closeButtonAction;
        std::lock_guard<std::mutex> lock(configMutex_);
        storedConfig_ = config.toJson();
    }

    QString storedCloseButtonAction()
    {
        std::lock_guard<std::mutex> lock(configMutex_);
        return toolbox::utility_structs::UserConfig::fromJson(storedConfig_).closeButtonAction;
    }

    // The program's whole run for profile 7.
    int runProgram()
    {
        static char name[] = "Kivra";
        static char profile[] = "--profile=7";
        char* argv[] = { name, profile, nullptr };
        return kivra::kivraMain(2, argv);
    }

    void publish(const QString& topic, const QVariantList& parameters = {})
    {
        toolbox::ipc_define::PublishMsg msg(topic);
        for (const QVariant& parameter : parameters)
            msg.addArgument(parameter);
        PostwayNameSpace::Sender sender(&testContext(), ZMQ_PUSH, agent_.serverSendPort(), L"exit test");
        sender.SendMsg({ "7", msg.toStdString() }, 1000, {});
    }

    // True once the program acts on topics: the subscription joins a moment after start, and a topic
    // published before that is lost, so a harmless one is repeated until the network indicator shows it.
    bool subscribed()
    {
        ui::AppMainWindow* window = mainWindow();
        if (window == nullptr)
            return false;
        if (window->networkIndicator()->text() == QStringLiteral("一般"))
            return true;
        publish(QStringLiteral("networkHasChanged"), { 2, 150 });
        return false;
    }

    QTemporaryDir folder_;
    testsupport::FakeAgent agent_;
    std::mutex configMutex_;
    QString storedConfig_;
};

struct UpdateCase
{
    const char* topic;
    const char* notice;
};

class UpdateNoticeTest : public ExitPathsTest, public ::testing::WithParamInterface<UpdateCase>
{
};

TEST_P(UpdateNoticeTest, AcceptedEndsWithOneWithoutStoringTheWindowOrTellingTheAgent)
{
    bool published = false;
    QStringList notices;
    QPointer<QMessageBox> answered;
    driverStep() = [&] {
        if (!published) {
            if (subscribed()) {
                publish(QString::fromLatin1(GetParam().topic));
                published = true;
            }
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box != answered) {
            answered = box;
            notices << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    };

    EXPECT_EQ(runProgram(), 1);
    EXPECT_EQ(notices, QStringList { QString::fromUtf8(GetParam().notice) });
    EXPECT_TRUE(agent_.requests(QStringLiteral("setWindowInfo")).empty());
    EXPECT_TRUE(agent_.requests(QStringLiteral("appExiting")).empty());
    EXPECT_FALSE(agent_.requests(QStringLiteral("getWindowInfo")).empty());
}

INSTANTIATE_TEST_SUITE_P(Topics, UpdateNoticeTest,
    ::testing::Values(UpdateCase { "setupDownloadCompleted", "更新已下载完成，点击“确定”开始安装" },
        UpdateCase { "readyToUpdateSettings", "更新已下载完成，需重启软件生效，点击“确定”重启" }),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.topic); });

TEST_F(ExitPathsTest, AskAnsweredCloseAndDoNotAskAgainEndsWithZeroThoughAWebDialogIsOpen)
{
    enum class Phase { OpenDialog, WaitForDialog, AskedToClose, Answered } phase = Phase::OpenDialog;
    QPointer<ui::JsCefDlg> dialog;
    driverStep() = [&] {
        ui::AppMainWindow* window = mainWindow();
        if (window == nullptr)
            return;
        switch (phase) {
        case Phase::OpenDialog: {
            toolbox::utility_structs::JsCefWindowInfo info;
            info.title = QStringLiteral("dialog");
            info.isModal = false;
            ui::JsCefDlgManger::instance()->showCefDialog(QStringLiteral("about:blank"), info);
            phase = Phase::WaitForDialog;
            break;
        }
        case Phase::WaitForDialog:
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* found = qobject_cast<ui::JsCefDlg*>(widget); found && found->isVisible())
                    dialog = found;
            }
            if (dialog) {
                // The box runs its own event loop inside the click: click from a fresh turn of the loop.
                QTimer::singleShot(
                    0, window->findChild<QToolButton*>(QStringLiteral("closebutton")), &QToolButton::click);
                phase = Phase::AskedToClose;
            }
            break;
        case Phase::AskedToClose:
            if (QWidget* box = QApplication::activeModalWidget()) {
                auto* close = buttonWithText<QRadioButton>(box, QStringLiteral("关闭程序"));
                auto* remember = buttonWithText<QCheckBox>(box, QStringLiteral("不再询问"));
                auto* confirm = buttonWithText<QPushButton>(box, QStringLiteral("确定"));
                if (close == nullptr || remember == nullptr || confirm == nullptr) {
                    ADD_FAILURE() << "the close box lacks its choices";
                    QCoreApplication::exit(2);
                    return;
                }
                close->click();
                remember->setChecked(true);
                confirm->click();
                phase = Phase::Answered;
            }
            break;
        case Phase::Answered:
            break;
        }
    };

    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(phase, Phase::Answered);
    EXPECT_EQ(storedCloseButtonAction(), QStringLiteral("close"));
    EXPECT_EQ(agent_.requests(QStringLiteral("setWindowInfo")).size(), 1u);
    EXPECT_EQ(agent_.requests(QStringLiteral("appExiting")).size(), 1u);
}

// The start after the one above: "close" is stored, so the close button ends the program at once.
TEST_F(ExitPathsTest, CloseStoredEndsWithZeroAtTheCloseButtonWithoutAsking)
{
    setStoredConfig(QStringLiteral("close"));
    bool clicked = false;
    bool asked = false;
    driverStep() = [&] {
        ui::AppMainWindow* window = mainWindow();
        if (QApplication::activeModalWidget() != nullptr)
            asked = true;
        if (window != nullptr && !clicked) {
            clicked = true;
            QTimer::singleShot(
                0, window->findChild<QToolButton*>(QStringLiteral("closebutton")), &QToolButton::click);
        }
    };

    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(agent_.requests(QStringLiteral("setUserConfig")).empty());
    EXPECT_EQ(agent_.requests(QStringLiteral("appExiting")).size(), 1u);
}

// An agent that answers nothing, as one held by a CUPS that hangs: every call the program makes from the
// quit on waits for an answer that never comes.
class SilentAgent
{
public:
    void silence() { silent_ = true; }
    // Answers what waits, and everything after.
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        wake_.notify_all();
    }
    // Holds the call until released while silent.
    void holdWhileSilent()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return !silent_ || released_; });
    }

private:
    std::atomic<bool> silent_ { false };
    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
};

// The merchant quits from the menu while the agent answers nothing and page calls wait for it: the windows,
// the tray icon and the program are gone within the bound, not after the 10 s each of its closing calls and
// of the page calls would wait. The closing calls share 3 s; three times what the program then takes holds
// on a loaded machine.
TEST_F(ExitPathsTest, QuitEndsWithinItsBoundWhileTheAgentAnswersNothing)
{
    constexpr qint64 kQuitBoundMs = 12000;
    auto agent = std::make_shared<SilentAgent>();
    agent_.setDefaultResponder([agent](const testsupport::FakeAgent::Request& request) {
        agent->holdWhileSilent();
        return testsupport::FakeAgent::replyText(requestId(request), true, { true });
    });
    QElapsedTimer sinceQuit;
    driverStep() = [&] {
        ui::AppMainWindow* window = mainWindow();
        if (window == nullptr || !window->isVisible() || sinceQuit.isValid())
            return;
        agent->silence();
        // Page calls in flight and queued on the page bridge's thread, as when the merchant quits while
        // the page waits for a printer question.
        for (int i = 0; i < 2; ++i)
            QMetaObject::invokeMethod(
                js_api::AnsyJsHandler::instance(), [] { ipc_interface::hasBasisPrinter(); },
                Qt::QueuedConnection);
        sinceQuit.start();
        QTimer::singleShot(0, window, &ui::AppMainWindow::exitMainWindow);
    };

    EXPECT_EQ(runProgram(), 0);
    const qint64 quitTook = sinceQuit.isValid() ? sinceQuit.elapsed() : -1;
    agent->release();
    ASSERT_GE(quitTook, 0) << "the program ended before the quit";
    EXPECT_LT(quitTook, kQuitBoundMs);
}

// The page removes the program's own profile. The agent asks the program to close and answers nothing else
// until it removed the profile, which it does once the program's heartbeats stopped (about 5 s): the program
// ends after that answer, with its profile gone, and then says it exits, to an agent that answers again.
TEST_F(ExitPathsTest, RemovingItsOwnProfileEndsAfterTheAgentRemovedIt)
{
    constexpr qint64 kRemovalMs = 6000;
    auto removed = std::make_shared<std::atomic<bool>>(false);
    agent_.setResponder(
        QStringLiteral("removeProfile"), [this, removed](const testsupport::FakeAgent::Request& request) {
            QElapsedTimer asking;
            asking.start();
            while (asking.elapsed() < kRemovalMs) {
                publish(QStringLiteral("closeApp"));
                QThread::msleep(200);
            }
            *removed = true;
            return testsupport::FakeAgent::replyText(requestId(request), true, { true });
        });
    bool asked = false;
    driverStep() = [&] {
        if (asked || !subscribed())
            return;
        asked = true;
        QMetaObject::invokeMethod(
            js_api::AnsyJsHandler::instance(),
            [] {
                const toolbox::JsRequestJson request;
                toolbox::JsResponseJson reply { QString(), QString() };
                js_api::apiHandlerTable().value(QStringLiteral("pc.profile.removeCurrentProfile"))(
                    reply, js_api::JsCall { request, nullptr, QString(), nullptr });
            },
            Qt::QueuedConnection);
    };

    EXPECT_EQ(runProgram(), 0);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(*removed) << "the program ended before the agent removed its profile";
    EXPECT_EQ(agent_.requests(QStringLiteral("appExiting")).size(), 1u);
}

} // namespace
