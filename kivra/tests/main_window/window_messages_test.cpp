// What reaches the main window from the bus, the desktop notices and the pages, offscreen: indicators,
// notices, the settings page a notice opens, the head label, and the agent's call to the front.
#include "main_window/window_fixture.h"

#include "app_global/app_global.h"
#include "cefclient/cef_initializer.h"
#include "ipc_interface/agent_client_fixture.h"
#include "kivra/kivra_main.h"
#include "kivra/subscribe_handler.h"
#include "message/main_window_msg.h"
#include "ui/app_main_window.h"
#include "ui/notification_manager.h"
#include "ui/settings_dlg.h"
#include "ui/status_button.h"

#include <testsupport/page_wait.h>
#include <toolbox/ipc_define/publish_msg.h>
#include <toolbox/utility_structs/user_config.h>
#include <winframe/notify_message_box.h>

#include "support/page_agent.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace window_test {
namespace {

using testsupport::waitUntil;

// Builds the wire text of a bus publication, the topic followed by each parameter in order as an
// argument (networkHasChanged with {2, 150}, for example). The same text labels each case in the
// trace.
std::string published(const QString& topic, const QVariantList& parameters = {})
{
    toolbox::ipc_define::PublishMsg msg(topic);
    for (const QVariant& parameter : parameters)
        msg.addArgument(parameter);
    return msg.toString().toStdString();
}

// Hands the text straight to the subscription handler, with its length, as if it had arrived from
// the bus.
void fromBus(const std::string& text)
{
    kivra::SubscribeHandler::get()->onBusMessage(text.data(), static_cast<unsigned int>(text.size()), false);
}

// Calls the window's notify slot by name, synchronously on this thread, so its effect can be
// checked on the very next line. Q_ARG can carry the message only because main registers the type.
void tell(ui::AppMainWindow* window, message::MainWindowMsg msg)
{
    QMetaObject::invokeMethod(window, "notify", Qt::DirectConnection, Q_ARG(message::MainWindowMsg, msg));
}

using WindowMessagesTest = WindowTest;

TEST_F(WindowMessagesTest, TopicsFromTheBusSetTheIndicatorsAndShowOnlyTheirNotices)
{
    ui::AppMainWindow* window = openMainWindow();
    ASSERT_NE(window, nullptr);
    ui::NotificationManager* notices = windows_->notices();
    // The initial printer text follows from the fixture scripting the printer as disconnected.
    EXPECT_EQ(window->networkIndicator()->text(), QStringLiteral("正常"));
    EXPECT_EQ(window->printerIndicator()->text(), QStringLiteral("未连接"));

    struct Case
    {
        QString topic;
        QVariantList parameters;
        bool printerConnected; // what the agent reports from then on
        QString text;
        QString icon;
        QString notice; // empty: the notice box stays closed
    };
    const QString images = QStringLiteral(":applicationIcon/images/");
    // With state 2, the second value picks the network band: 99, 150 and 200 map to the good,
    // normal and bad icons. State 1 means disconnected and shows a notice. The printer cases
    // alternate, so each notice follows a different state.
    const Case cases[] = {
        { QStringLiteral("networkHasChanged"), { 2, 150 }, false, QStringLiteral("一般"),
            images + QStringLiteral("network_normal.png"), {} },
        { QStringLiteral("networkHasChanged"), { 2, 99 }, false, QStringLiteral("正常"),
            images + QStringLiteral("network_good.png"), {} },
        { QStringLiteral("networkHasChanged"), { 2, 200 }, false, QStringLiteral("较差"),
            images + QStringLiteral("network_bad.png"), {} },
        { QStringLiteral("networkHasChanged"), { 1, 7 }, false, QStringLiteral("已断开"),
            images + QStringLiteral("network_disconnect.png"), QStringLiteral("network_not_connected") },
        // Unknown state: the indicator stays, the notice on screen goes.
        { QStringLiteral("networkHasChanged"), { 3, 5 }, false, QStringLiteral("已断开"),
            images + QStringLiteral("network_disconnect.png"), {} },
        { QStringLiteral("printerHasChanged"), { 2 }, true, QStringLiteral("已连接"),
            images + QStringLiteral("printer_ok.png"), QStringLiteral("printer_connected") },
        { QStringLiteral("printerHasChanged"), { 4 }, false, QStringLiteral("未连接"),
            images + QStringLiteral("no_priter.png"), {} },
        { QStringLiteral("printerHasChanged"), { 2 }, true, QStringLiteral("已连接"),
            images + QStringLiteral("printer_ok.png"), QStringLiteral("printer_connected") },
        { QStringLiteral("printerHasChanged"), { 1 }, false, QStringLiteral("未连接"),
            images + QStringLiteral("no_priter.png"), QStringLiteral("printer_not_connected") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(published(c.topic, c.parameters));
        // The agent's printer answer is rescripted before each publication, so that whatever the
        // window asks afterwards matches the case.
        storeEnabledPrinter(c.printerConnected);
        ui::StatusButton* indicator = c.topic == QLatin1String("networkHasChanged")
            ? window->networkIndicator()
            : window->printerIndicator();
        // Captured before the publication so that the printer cases can prove the network
        // indicator was left untouched.
        const QString networkBefore = window->networkIndicator()->text();
        // In the no-notice cases, a box that was open before must close, and a box that was
        // already closed only has to stay closed.
        const bool boxWasOpen = notices->noticeBox()->isVisible();
        fromBus(published(c.topic, c.parameters));
        // Notices take their turns 2 s apart: wait for this one's.
        EXPECT_TRUE(waitUntil(
            [&] {
                // No notice expected: the text must match and the box must not still be open from
                // before. Notice expected: the box and this case's viewer must both be visible.
                if (c.notice.isEmpty())
                    return indicator->text() == c.text && !(boxWasOpen && notices->noticeBox()->isVisible());
                return indicator->text() == c.text && notices->noticeBox()->isVisible()
                    && notices->viewer(c.notice)->isVisible();
            },
            6000));
        // The icon is checked only after the wait, once the text has already changed.
        EXPECT_EQ(indicator->iconPath(), c.icon);
        if (c.topic == QLatin1String("printerHasChanged")) {
            EXPECT_EQ(window->networkIndicator()->text(), networkBefore);
        }
        if (c.notice.isEmpty()) {
            EXPECT_FALSE(notices->noticeBox()->isVisible());
        }
        // Let the notice's turn end before the next one.
        waitUntil([] { return false; }, 2100);
    }
}

TEST_F(WindowMessagesTest, HeadLabelFollowsThePageAndUnknownMessagesChangeNothing)
{
    ui::AppMainWindow* window = openMainWindow();
    ASSERT_NE(window, nullptr);
    auto* head = window->findChild<QLabel*>(QStringLiteral("statusbar_head"));
    ASSERT_NE(head, nullptr);
    EXPECT_TRUE(head->isVisible());

    // These two messages toggle the head label directly. No wait is needed because tell is
    // synchronous.
    tell(window, message::hideStatusBarMask);
    EXPECT_FALSE(head->isVisible());
    tell(window, message::showStatusBarMask);
    EXPECT_TRUE(head->isVisible());

    // A known message first puts the network indicator in a distinct state, so the checks can show
    // the unknown numbers did not reset it. The request log is cleared so that any printer list
    // request they caused would show up.
    tell(window, message::networkBad);
    agent_.clearRequests();
    // 10, 15, 16 and -1 must change nothing: no indicator, no head label, no settings dialog and
    // no agent call.
    for (const int unknown : { 10, 15, 16, -1 })
        window->notifyNumber(unknown);
    // Gives anything these calls queued 200 ms to happen before the checks run.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(window->networkIndicator()->text(), QStringLiteral("较差"));
    EXPECT_EQ(window->printerIndicator()->text(), QStringLiteral("未连接"));
    EXPECT_TRUE(head->isVisible());
    EXPECT_EQ(window->settingsDlg(), nullptr);
    EXPECT_TRUE(requests(QStringLiteral("getEnabledPrinterList")).empty());
}

TEST_F(WindowMessagesTest, PrinterNoticeClickBringsTheWindowBackWithThePrinterSettings)
{
    ui::AppMainWindow* window = openMainWindow();
    ASSERT_NE(window, nullptr);
    // The window is minimised first, so the notice click has to restore it.
    window->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return window->isMinimized(); }));

    ui::NotificationManager* notices = windows_->notices();
    fromBus(published(QStringLiteral("printerHasChanged"), { 1 }));
    QWidget* notice = notices->viewer(QStringLiteral("printer_not_connected"));
    ASSERT_TRUE(waitUntil([&] { return notice->isVisible(); }));
    // A click on the viewer widget itself. It must close the notice box, restore the window and
    // open the settings dialog on the #/print route.
    QTest::mouseClick(notice, Qt::LeftButton);

    EXPECT_FALSE(notices->noticeBox()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return !window->isMinimized() && window->isVisible(); }));
    ui::SettingsDlg* dialog = window->settingsDlg();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(waitForPage(dialog->pageView(), QStringLiteral("kivra://dist/index.html#/print")))
        << pageOf(dialog->pageView())->url().toString().toStdString();
}

TEST_F(WindowMessagesTest, CallToTheFrontRestoresAndActivatesAMinimisedWindow)
{
    ui::AppMainWindow* window = openMainWindow();
    ASSERT_NE(window, nullptr);
    // Another window takes the activation first, so the call to the front has to win it back
    // rather than find it already held.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &other; }));
    window->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return window->isMinimized(); }));

    fromBus(published(QStringLiteral("changeClientToForeground")));
    // The page view may sit in the window's own popup, which then holds the activation for it.
    const auto ownsActivation = [window] {
        QWidget* active = QApplication::activeWindow();
        return active != nullptr && (active == window || active->parentWidget() == window);
    };
    EXPECT_TRUE(waitUntil([&] { return !window->isMinimized() && window->isVisible() && ownsActivation(); }))
        << "minimised " << window->isMinimized() << ", visible " << window->isVisible();
}

// A chain of folders inside the folder, deeper than a path can name: no removal by path gets through
// it. Removed again through the folders' handles.
class TooDeepToRemove
{
public:
    // Each level creates a 200-character folder inside the previous handle and opens it, then
    // closes the parent. 24 levels of 201 characters each make a path of about 4824 bytes, past
    // the 4096-byte path limit of Linux. A failure at any level leaves parent at -1, which ends
    // the loop and leaves made false.
    explicit TooDeepToRemove(const QString& folder)
        : top_(QFile::encodeName(folder))
    {
        int parent = ::open(top_.constData(), O_RDONLY | O_DIRECTORY);
        for (int level = 0; parent >= 0 && level < kLevels; ++level) {
            const int made = ::mkdirat(parent, kName.c_str(), 0700) == 0
                ? ::openat(parent, kName.c_str(), O_RDONLY | O_DIRECTORY)
                : -1;
            ::close(parent);
            parent = made;
        }
        made_ = parent >= 0;
        if (parent >= 0)
            ::close(parent);
    }
    ~TooDeepToRemove()
    {
        // Down the chain keeping each level's handle, then up again removing the level below.
        std::vector<int> levels { ::open(top_.constData(), O_RDONLY | O_DIRECTORY) };
        // The walk collects the top handle and then at most kLevels more, so at most 25. A failed
        // open stops it with -1, which the removal loop skips.
        while (levels.back() >= 0 && static_cast<int>(levels.size()) <= kLevels)
            levels.push_back(::openat(levels.back(), kName.c_str(), O_RDONLY | O_DIRECTORY));
        // The walk runs from the deepest handle upward: each handle removes its child and is then
        // closed. The deepest has no child, so its removal does nothing, and each folder is empty
        // by the time its parent removes it. The top folder itself stays for QTemporaryDir to
        // remove.
        for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
            if (*level < 0)
                continue;
            ::unlinkat(*level, kName.c_str(), AT_REMOVEDIR);
            ::close(*level);
        }
    }
    TooDeepToRemove(const TooDeepToRemove&) = delete;
    TooDeepToRemove& operator=(const TooDeepToRemove&) = delete;

    bool made() const { return made_; }

private:
    // Each 200-character name fits a single name's limit, while the chain as a whole does not fit
    // a path.
    static constexpr int kLevels = 24;
    inline static const std::string kName = std::string(200, 'd');
    QByteArray top_;
    bool made_ = false;
};

// The stored service workers of the profile folder cannot be removed, so the engine keeps this run's
// profile in memory and the merchant's login is gone: the merchant is told on screen, and the log says
// why.
TEST_F(WindowMessagesTest, AProfileKeptInMemoryIsToldOnScreenAndInTheLog)
{
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());
    const QString database = profile.filePath(QStringLiteral("Service Worker/Database"));
    ASSERT_TRUE(QDir().mkpath(database));
    TooDeepToRemove stuck(database);
    ASSERT_TRUE(stuck.made());

    // The engine started in SetUp is shut down so that it can start again with the cache folder
    // answered below.
    app_global::cefInitializer()->Shutdown();
    const QString folder = profile.path();
    // Only a getDir request whose second parameter is cefCachePath gets the temporary folder.
    // Every other directory gets an empty string.
    agent_.setResponder(QStringLiteral("getDir"), [folder](const testsupport::FakeAgent::Request& request) {
        const QString id = QJsonDocument::fromJson(QByteArray::fromStdString(request.text))
                               .object()
                               .value("id")
                               .toString();
        const bool cache = request.parameters.at(1).toString() == QLatin1String("cefCachePath");
        return testsupport::FakeAgent::replyText(id, true, { cache ? folder : QString() });
    });
    // Opened before the engine restarts, so that the start-up's log lines fall within what
    // log.text() reads.
    agentclient_test::LogSection log;
    ASSERT_TRUE(kivra_test::startEngine());
    ui::AppMainWindow* window = openMainWindow();
    ASSERT_NE(window, nullptr);

    ui::NotificationManager* notices = windows_->notices();
    QWidget* notice = notices->viewer(QStringLiteral("profile_in_memory"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(waitUntil([&] { return notices->noticeBox()->isVisible() && notice->isVisible(); }, 6000));
    EXPECT_TRUE(log.text().contains(QStringLiteral("kept in memory"))) << log.text().toStdString();
    // Nothing of the profile folder was opened by the engine.
    EXPECT_FALSE(QFileInfo::exists(profile.filePath(QStringLiteral("Cookies"))));
}

// Confirms the close box, with its answers as they open (minimise, remember), once it is up.
void confirmCloseBoxWhenShown()
{
    // The close box is modal, so closeBtnClickedSlot blocks in its loop. The timer, queued before
    // the call, answers from inside that loop. Requiring exactly one push button makes sure the
    // button clicked is the confirm button.
    QTimer::singleShot(200, [] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        const auto buttons = box->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 1);
        buttons.front()->click();
    });
}

// The close box's "remember" stores the answer over the stored options; without them the options
// stay as they are, since the defaults in their place would overwrite the merchant's choices.
TEST_F(WindowMessagesTest, TheRememberedCloseAnswerIsStoredOnlyOverTheStoredOptions)
{
    ui::AppMainWindow* window = openMainWindow();
    ASSERT_NE(window, nullptr);

    // The fixture's agent leaves getUserConfig unanswered.
    confirmCloseBoxWhenShown();
    QMetaObject::invokeMethod(window, "closeBtnClickedSlot", Qt::DirectConnection);
    EXPECT_TRUE(requests(QStringLiteral("setUserConfig")).empty());

    // The agent now holds options that differ from the defaults. The write must carry exactly
    // these options with only closeButtonAction set, which proves the other fields were kept.
    toolbox::utility_structs::UserConfig stored;
    stored.isDevelopModelEnable = true;
    stored.isLaunchAfterSystemStartupEnabled = false;
    agent_.setReply(QStringLiteral("getUserConfig"), true, { stored.toJson() });
    // The first answer chose minimise, so the window is shown again before the second close.
    window->showNormal();
    confirmCloseBoxWhenShown();
    QMetaObject::invokeMethod(window, "closeBtnClickedSlot", Qt::DirectConnection);
    const auto written = requests(QStringLiteral("setUserConfig"));
    ASSERT_EQ(written.size(), 1u);
    stored.closeButtonAction = QStringLiteral("minimize");
    // The second parameter is the configuration JSON, so comparing it with stored.toJson() checks
    // every field at once.
    EXPECT_EQ(written.front().parameters.at(1).toString(), stored.toJson());
}
} // namespace
} // namespace window_test
