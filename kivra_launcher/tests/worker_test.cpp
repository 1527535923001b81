/*
 * Tests which windows the Worker opens, where it places them, and how it reacts to bus notices and
 * page calls. StubViewer widgets stand in for the real windows, and the fake agent's replies are
 * scripted per test. TestWorker overrides createViewer to make StubViewers that list themselves in
 * a vector the test owns, and turns initializeEngine into a no-op. WorkerTest connects the
 * JsCallHandler singleton's signals to its own worker in SetUp and removes those connections in
 * TearDown. Bus notices are built as PublishMsg text and handed to onBusMessage; runEvents then
 * reports, through the exit code of an event loop, whether the Worker ended it.
 */
#include "support/launcher_test_process.h"

#include "cef/js_api/js_call_handler.h"
#include "launcher_state.h"
#include "worker.h"

#include <toolbox/ipc_define/publish_msg.h>
#include <toolbox/js/js_dictionary_value.h>
#include <toolbox/js/js_list_value.h>
#include <toolbox/utility_structs/profile_info.h>

#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace launcher_test {
namespace {

using kivra_launcher::PageViewerIF;
using kivra_launcher::Worker;
using toolbox::utility_structs::ProfileInfo;

// A window as the Worker sees it, without a page: the Worker's choices are what is tested here.
class StubViewer : public QWidget, public PageViewerIF
{
public:
    // The stub records itself in the test's list, so tests can count and inspect every window the
    // Worker has made.
    StubViewer(int type, const QRect& rect, std::vector<StubViewer*>& made)
        : type(type)
        , made_(made)
    {
        setGeometry(rect);
        made_.push_back(this);
    }
    // Removing itself from the list on destruction keeps the list equal to the set of live
    // windows. For this to work, the list must outlive every viewer.
    ~StubViewer() override { made_.erase(std::find(made_.begin(), made_.end(), this)); }
    bool close() override { return QWidget::close(); }
    void show() override { QWidget::show(); }
    // Returning the plain geometry leaves out any frame offset, so centring checks compare the
    // same rectangles that the Worker computed.
    QRect frameGeometry() const override { return QWidget::geometry(); }

    // The type the Worker passed to createViewer, which the tests check against 1, 2 or 3.
    const int type;

private:
    std::vector<StubViewer*>& made_;
};

// The windows it made are listed outside it: the Worker deletes them after its subclass is gone.
class TestWorker : public Worker
{
public:
    explicit TestWorker(std::vector<StubViewer*>& viewers)
        : Worker(nullptr)
        , viewers(viewers)
    {
    }
    std::vector<StubViewer*>& viewers;

protected:
    PageViewerIF* createViewer(int type, const QRect& rect) override
    {
        return new StubViewer(type, rect, viewers);
    }
    // Empty, so no page engine is started for these tests.
    void initializeEngine() override { }
};

// Each JSON argument is converted to a variant and added to the message, and the message is
// returned as the text that onBusMessage parses.
std::string notice(const QString& topic, const QJsonArray& arguments = {})
{
    toolbox::ipc_define::PublishMsg message(topic);
    for (const QJsonValue& argument : arguments)
        message.addArgument(argument.toVariant());
    return message.toStdString();
}

// The timer ends the loop with 0. Any other result means something else exited the loop first, as
// an application-wide exit does for every running loop.
int runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, [&loop] { loop.exit(0); });
    return loop.exec();
}

class WorkerTest : public AgentTest
{
protected:
    // The fixture's own agent is set up first, because scriptProfiles and the Worker's calls
    // depend on it.
    void SetUp() override
    {
        AgentTest::SetUp();
        auto& handler = kivra_launcher::js_api::JsCallHandler::instance();
        connections_ = {
            QObject::connect(&handler, &kivra_launcher::js_api::JsCallHandler::showAddProfileViewerSignal,
                &worker_, &Worker::showAddProfileViewer),
            QObject::connect(&handler, &kivra_launcher::js_api::JsCallHandler::closeAddProfileViewerSignal,
                &worker_, &Worker::closeAddProfileViewer),
            QObject::connect(&handler, &kivra_launcher::js_api::JsCallHandler::exitLauncherSignal, &worker_,
                &Worker::exitLauncher),
        };
    }
    // The singleton handler outlives the fixture, so its signals must not reach worker_ once
    // worker_ has been destroyed.
    void TearDown() override
    {
        for (const auto& connection : connections_)
            QObject::disconnect(connection);
    }

    // getProfileList answers with each profile's JSON, and launchApp answers true, so a launch
    // attempt always succeeds.
    void scriptProfiles(const QList<ProfileInfo>& profiles)
    {
        QJsonArray results;
        for (const ProfileInfo& profile : profiles)
            results.append(profile.toJson());
        agent_.setReply(QStringLiteral("getProfileList"), true, results);
        agent_.setReply(QStringLiteral("launchApp"), true, QJsonArray { true });
    }

    // Declared before worker_, so it is built first and destroyed last: the Worker deletes its
    // viewers on destruction, and their destructors still erase themselves from this vector.
    std::vector<StubViewer*> viewers_;
    TestWorker worker_ { viewers_ };
    std::vector<QMetaObject::Connection> connections_;
};

QPoint screenCentre()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the expected centre falls back to the origin.
    return screen ? screen->geometry().center() : QPoint();
}

TEST_F(WorkerTest, NoProfileOpensTheFirstProfileWindowInTheMiddle)
{
    scriptProfiles({});
    // With no profile, showFirstViewer returns 0 and opens one type 1 window of 312x455, centred
    // on the screen.
    EXPECT_EQ(worker_.showFirstViewer(), 0);
    ASSERT_EQ(viewers_.size(), 1u);
    EXPECT_EQ(viewers_[0]->type, 1);
    EXPECT_EQ(viewers_[0]->geometry().size(), QSize(312, 455));
    EXPECT_EQ(viewers_[0]->geometry().center(), screenCentre());
    EXPECT_TRUE(viewers_[0]->isVisible());
    // The main viewer is what "changeLauncherToForeground" raises.
    EXPECT_EQ(kivra_launcher::foregroundWindow(), viewers_[0]);
}

TEST_F(WorkerTest, OneIdleProfileIsLaunchedWithoutAWindow)
{
    ProfileInfo idle;
    idle.id = 6;
    scriptProfiles({ idle });
    // A single profile that is not in use is launched directly: the result is -1, no window is
    // made, and launchApp receives that profile's id, 6.
    EXPECT_EQ(worker_.showFirstViewer(), -1);
    EXPECT_TRUE(viewers_.empty());
    const auto launched = agent_.requests(QStringLiteral("launchApp"));
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].parameters, QJsonArray { 6 });
}

TEST_F(WorkerTest, ABusyProfileOrSeveralOpenTheChoice)
{
    ProfileInfo busy;
    busy.id = 2;
    busy.isUsing = true;
    ProfileInfo idle;
    idle.id = 3;
    // Each pass uses its own worker and list, so the window opened in the first pass does not
    // count in the second.
    for (const auto& profiles : { QList<ProfileInfo> { busy }, QList<ProfileInfo> { idle, idle } }) {
        std::vector<StubViewer*> viewers;
        TestWorker worker(viewers);
        scriptProfiles(profiles);
        EXPECT_EQ(worker.showFirstViewer(), 0);
        ASSERT_EQ(worker.viewers.size(), 1u);
        EXPECT_EQ(worker.viewers[0]->type, 2);
        EXPECT_EQ(worker.viewers[0]->geometry().size(), QSize(426, 497));
    }
    // Neither a busy profile nor a choice between two profiles may launch anything.
    EXPECT_TRUE(agent_.requests(QStringLiteral("launchApp")).empty());
}

TEST_F(WorkerTest, TheAddProfileWindowIsCentredOnTheMainOneAndReplacedWhenOpenedAgain)
{
    scriptProfiles({ ProfileInfo(), ProfileInfo() });
    worker_.showFirstViewer();
    worker_.showAddProfileViewer();
    ASSERT_EQ(viewers_.size(), 2u);
    EXPECT_EQ(viewers_[1]->type, 3);
    EXPECT_EQ(viewers_[1]->geometry().size(), QSize(312, 455));
    // The add-profile window shares its centre with the main window: for example, a 312x455 window
    // over a 426x497 one.
    EXPECT_EQ(viewers_[1]->geometry().center(), viewers_[0]->geometry().center());
    EXPECT_TRUE(kivra_launcher::isAddProfileViewerOpen());
    // Opening it again leaves two windows, so the old add-profile window was deleted when the new
    // one was made.
    worker_.showAddProfileViewer();
    EXPECT_EQ(viewers_.size(), 2u);
    worker_.closeAddProfileViewer();
    EXPECT_EQ(viewers_.size(), 1u);
    EXPECT_FALSE(kivra_launcher::isAddProfileViewerOpen());
}

TEST_F(WorkerTest, WindowCloseFromAPageClosesTheAddProfileWindowFirst)
{
    scriptProfiles({ ProfileInfo(), ProfileInfo() });
    worker_.showFirstViewer();
    worker_.showAddProfileViewer();
    // Closed by its own button: still allocated, the flag still set.
    viewers_[1]->close();
    auto& handler = kivra_launcher::js_api::JsCallHandler::instance();
    const auto close = [&handler] {
        handler.reply(QStringLiteral("__kivra__sendToBrowser__"),
            [] {
                auto request = toolbox::JsDictionaryValue::Create();
                request->SetString(QStringLiteral("kvx"), QStringLiteral("k"));
                request->SetString(QStringLiteral("id"), QStringLiteral("1"));
                request->SetString(QStringLiteral("method"), QStringLiteral("pc.window.close"));
                auto list = toolbox::JsListValue::Create();
                list->SetDictionary(0, request);
                return list;
            }(),
            { QUrl(), QStringLiteral("kivra://dist"), QStringLiteral("kivra://dist") });
    };
    // The first close deletes the hidden add-profile window and leaves the main window visible.
    close();
    EXPECT_EQ(viewers_.size(), 1u);
    EXPECT_TRUE(viewers_[0]->isVisible());
    // With no add-profile window left, the second close hides the main window.
    close();
    EXPECT_FALSE(viewers_[0]->isVisible());
}

TEST_F(WorkerTest, CloseLauncherOnTheBusClosesBothWindows)
{
    scriptProfiles({ ProfileInfo(), ProfileInfo() });
    worker_.showFirstViewer();
    worker_.showAddProfileViewer();
    const std::string text = notice(QStringLiteral("closeLauncher"));
    worker_.onBusMessage(text.data(), static_cast<unsigned>(text.size()), false);
    runEvents(100);
    // closeLauncher hides both windows but deletes neither, so both stay in the list.
    ASSERT_EQ(viewers_.size(), 2u);
    EXPECT_FALSE(viewers_[0]->isVisible());
    EXPECT_FALSE(viewers_[1]->isVisible());
}

TEST_F(WorkerTest, ForegroundNoticeActivatesTheMainWindow)
{
    scriptProfiles({ ProfileInfo(), ProfileInfo() });
    worker_.showFirstViewer();
    QWidget other;
    other.show();
    // Another window is made active first, so the later check proves that the notice moved
    // activation back to the main window.
    other.activateWindow();
    runEvents(200);
    ASSERT_EQ(QApplication::activeWindow(), &other);
    const std::string text = notice(QStringLiteral("changeLauncherToForeground"));
    worker_.onBusMessage(text.data(), static_cast<unsigned>(text.size()), false);
    runEvents(300);
    EXPECT_EQ(QApplication::activeWindow(), viewers_[0]);
}

TEST_F(WorkerTest, OtherNoticesLeaveTheEventLoopRunning)
{
    // Anything else, an unreadable notice or the end of the subscription changes nothing.
    for (const std::string& text : { notice(QStringLiteral("somethingElse")), std::string("not json") }) {
        worker_.onBusMessage(text.data(), static_cast<unsigned>(text.size()), false);
        EXPECT_EQ(runEvents(200), 0);
    }
    const std::string update = notice(QStringLiteral("readyToUpdateSettings"));
    // Passing true for the last argument still leaves the loop to end on its timer, even for a
    // topic that otherwise ends it.
    worker_.onBusMessage(update.data(), static_cast<unsigned>(update.size()), true);
    EXPECT_EQ(runEvents(200), 0);
}

// One topic per test: once the application was told to exit, no later event loop of the thread runs.
class UpdateNoticeTest : public WorkerTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(UpdateNoticeTest, EndsTheEventLoopWithOne)
{
    const std::string text = notice(QString::fromLatin1(GetParam()));
    worker_.onBusMessage(text.data(), static_cast<unsigned>(text.size()), false);
    // The 2000 ms timer is only an upper bound; the Worker's own exit is expected to end the loop
    // first, with code 1.
    EXPECT_EQ(runEvents(2000), 1);
}

// Each topic gets its own fixture, because after one exit no later event loop in the thread would
// run.
INSTANTIATE_TEST_SUITE_P(
    Topics, UpdateNoticeTest, ::testing::Values("readyToUpdateSettings", "setupDownloadCompleted"));

} // namespace
} // namespace launcher_test
