// The main program's window parts on the GUI thread, offscreen: desktop notices, the close box, the tray.
#include "app_global/app_global.h"
#include "kivra/kivra_main.h"
#include "ui/close_button_action_message_box.h"
#include "ui/main_window_i.h"
#include "ui/notification_manager.h"
#include "ui/system_tray.h"

#include <toolbox/ipc_define/publish_msg.h>
#include <winframe/cef_frame_less_dialog.h>
#include <winframe/notify_message_box.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Creates one QApplication for the whole binary on first use, loads the program's resources once
// and never deletes either. argc and argv are static because QApplication keeps references to them
// for its whole lifetime. Every test calls this before it makes widgets.
QApplication& application()
{
    static int argc = 1;
    static char name[] = "kivra_window_tests";
    static char* argv[] = { name, nullptr };
    static QApplication* app = [] {
        auto* made = new QApplication(argc, argv);
        kivra::initResources();
        return made;
    }();
    return *app;
}

// Builds the same wire text as a bus publication, kept as a QString because
// NotificationManager::notify takes it directly.
QString published(const QString& topic, const QVariantList& parameters)
{
    toolbox::ipc_define::PublishMsg msg(topic);
    for (const QVariant& parameter : parameters) {
        msg.addArgument(parameter);
    }
    return msg.toString();
}

struct TopicCase
{
    QString topic;
    QVariantList parameters;
    int expectedMsg; // -1: none
    QString notice; // empty: none
};

TEST(NotificationManagerTest, EachTopicRefreshesItsIndicatorAndShowsOnlyItsNotice)
{
    application();
    // The network cases pin the band edges: with state 2, 99 is good, 100 and 199 are normal and
    // 200 is bad. State 3, or state 2 without its value, gives no message. Printer state 3 and a
    // print completion give neither a message nor a notice.
    const TopicCase cases[] = {
        { QStringLiteral("networkHasChanged"), { 2, 99 }, message::networkGood, {} },
        { QStringLiteral("networkHasChanged"), { 2, 100 }, message::networkNormal, {} },
        { QStringLiteral("networkHasChanged"), { 2, 199 }, message::networkNormal, {} },
        { QStringLiteral("networkHasChanged"), { 2, 200 }, message::networkBad, {} },
        { QStringLiteral("networkHasChanged"), { 1, 5 }, message::networkDisconnected,
            QStringLiteral("network_not_connected") },
        { QStringLiteral("networkHasChanged"), { 3, 5 }, -1, {} },
        { QStringLiteral("networkHasChanged"), { 2 }, -1, {} },
        { QStringLiteral("printerHasChanged"), { 1 }, message::printerNotConnected,
            QStringLiteral("printer_not_connected") },
        { QStringLiteral("printerHasChanged"), { 2 }, message::printerConnected,
            QStringLiteral("printer_connected") },
        { QStringLiteral("printerHasChanged"), { 4 }, message::printerListChanged, {} },
        { QStringLiteral("printerHasChanged"), { 3 }, -1, {} },
        { QStringLiteral("systemPrintCompleted"), { QStringLiteral("id"), true }, -1, {} },
    };
    for (const TopicCase& topicCase : cases) {
        SCOPED_TRACE(published(topicCase.topic, topicCase.parameters).toStdString());
        // A fresh manager for each case, so that a notice shown by one case cannot hold the box
        // for the next.
        ui::NotificationManager manager;
        manager.registerViewers();
        // The spy is attached after registerViewers, so it counts only signals that notify emits.
        QSignalSpy spy(&manager, &ui::NotificationManager::notifyMainWindownSignal);
        manager.notify(published(topicCase.topic, topicCase.parameters));
        if (topicCase.expectedMsg < 0) {
            EXPECT_EQ(spy.count(), 0);
        } else {
            ASSERT_EQ(spy.count(), 1);
            EXPECT_EQ(spy.at(0).at(0).value<message::MainWindowMsg>(), topicCase.expectedMsg);
        }
        if (topicCase.notice.isEmpty()) {
            EXPECT_FALSE(manager.noticeBox()->isVisible());
        } else {
            EXPECT_TRUE(manager.noticeBox()->isVisible());
            EXPECT_TRUE(manager.viewer(topicCase.notice)->isVisible());
        }
    }
}

TEST(NotificationManagerTest, SecondNoticeReplacesTheFirstTwoSecondsLater)
{
    application();
    ui::NotificationManager manager;
    manager.registerViewers();
    // The first notice takes the box and the second waits its turn. At 1.5 s the first is still
    // up, and the second must replace it within a further 1.5 s, which puts the switch between 1.5
    // s and 3 s.
    manager.notify(published(QStringLiteral("printerHasChanged"), { 1 }));
    manager.notify(published(QStringLiteral("networkHasChanged"), { 1, 0 }));
    QWidget* printer = manager.viewer(QStringLiteral("printer_not_connected"));
    QWidget* network = manager.viewer(QStringLiteral("network_not_connected"));
    EXPECT_TRUE(printer->isVisible());
    EXPECT_FALSE(network->isVisible());
    QTest::qWait(1500);
    EXPECT_TRUE(printer->isVisible());
    EXPECT_FALSE(network->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return network->isVisible(); }, 1500));
    EXPECT_FALSE(printer->isVisible());
    // Bottom right of the available area.
    const QRect available = manager.noticeBox()->screen()->availableGeometry();
    const QRect box = manager.noticeBox()->frameGeometry();
    // Both edges may sit up to 20 pixels from the available area's bottom right corner.
    EXPECT_LE(std::abs(box.right() - available.right()), 20);
    EXPECT_LE(std::abs(box.bottom() - available.bottom()), 20);
}

TEST(NotificationManagerTest, PrinterNoticeClickAsksForThePrinterSettings)
{
    application();
    ui::NotificationManager manager;
    manager.registerViewers();
    manager.notify(published(QStringLiteral("printerHasChanged"), { 2 }));
    // The spy is attached after the notice is shown, so the only signal it can count is the one
    // from the click.
    QSignalSpy spy(&manager, &ui::NotificationManager::notifyMainWindownSignal);
    QWidget* viewer = manager.viewer(QStringLiteral("printer_connected"));
    QTest::mouseClick(viewer, Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<message::MainWindowMsg>(), message::showPrinterSettingPanel);
    EXPECT_FALSE(manager.noticeBox()->isVisible());
}

// Answers the box while its modal loop runs.
void answerCloseBox(ui::CloseButtonActionMessageBox& box, const std::function<void()>& answer)
{
    // exec runs a modal loop and returns only once the box is answered, so the answer comes from a
    // 200 ms timer queued beforehand. Capturing box by reference holds because exec returns before
    // answerCloseBox does.
    QTimer::singleShot(200, [&box, answer] {
        ASSERT_TRUE(box.dialog()->isVisible());
        answer();
    });
    box.exec(QPoint(10, 10));
}

TEST(CloseButtonActionMessageBoxTest, ReportsTheAnswer)
{
    application();
    {
        ui::CloseButtonActionMessageBox box;
        // Confirming at once keeps the preset answers: close is not chosen and remember is ticked.
        // The dialog is expected at 350 by 145.
        answerCloseBox(box, [&box] { box.confirmButton()->click(); });
        EXPECT_TRUE(box.confirmed());
        EXPECT_FALSE(box.closeChosen());
        EXPECT_TRUE(box.remember());
        EXPECT_EQ(box.dialog()->size(), QSize(350, 145));
    }
    {
        ui::CloseButtonActionMessageBox box;
        // Dismissing the box through its title close button counts as not confirmed.
        answerCloseBox(box, [&box] { box.titleCloseButton()->click(); });
        EXPECT_FALSE(box.confirmed());
    }
    {
        ui::CloseButtonActionMessageBox box;
        // Remember starts ticked, so one click unticks it and remember then reads false.
        answerCloseBox(box, [&box] {
            box.closeRadio()->click();
            box.rememberBox()->click();
            box.confirmButton()->click();
        });
        EXPECT_TRUE(box.confirmed());
        EXPECT_TRUE(box.closeChosen());
        EXPECT_FALSE(box.remember());
    }
}

// A window as the tray sees it, recording the calls.
class RecordingWindow : public ui::MainWindowI
{
public:
    void startFlashIcon() override { }
    void stopFlashIcon() override { }
    void flashTaskbar() override { }
    void exitApp() override { calls << QStringLiteral("exitApp"); }
    bool isMinimized() override { return minimized; }
    void showNormal() override
    {
        calls << QStringLiteral("showNormal");
        minimized = false;
    }
    void showMinimized() override
    {
        calls << QStringLiteral("showMinimized");
        minimized = true;
    }
    void raise() override { calls << QStringLiteral("raise"); }

    bool minimized = false;
    QStringList calls;
};

// Registers the recording window as the program's main window for each test, and TearDown clears
// it so that no later test reaches a destroyed object. owner_ is the tray's parent.
class SystemTrayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        application();
        app_global::setMainWindow(&window_);
    }
    void TearDown() override { app_global::setMainWindow(nullptr); }

    RecordingWindow window_;
    QObject owner_;
};

// A context activation rebuilds the menu. The minimise entry is hidden while the window is
// minimised and also when no main window is registered.
TEST_F(SystemTrayTest, MenuLeavesOutMinimiseWhileMinimised)
{
    ui::SystemTray tray(&owner_);
    window_.minimized = true;
    tray.activate(QSystemTrayIcon::Context);
    EXPECT_FALSE(tray.minimizeAction()->isVisible());
    window_.minimized = false;
    tray.activate(QSystemTrayIcon::Context);
    EXPECT_TRUE(tray.minimizeAction()->isVisible());
    app_global::setMainWindow(nullptr);
    tray.activate(QSystemTrayIcon::Context);
    EXPECT_FALSE(tray.minimizeAction()->isVisible());
}

TEST_F(SystemTrayTest, ClickOnBlinkingIconRestoresRaisesAndStopsBlinking)
{
    ui::SystemTray tray(&owner_);
    tray.startFlash(QIcon(), 500);
    QTimer* timer = tray.flashTimer();
    ASSERT_NE(timer, nullptr);
    // Starting a second time must reuse the running timer: the same pointer, still active, with
    // the new 500 ms interval.
    tray.startFlash(QIcon(), 500);
    EXPECT_EQ(tray.flashTimer(), timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 500);
    // Counts the tray's timer children, plus the flash timer if it has no parent. Either way, the
    // total must be exactly one.
    EXPECT_EQ(tray.findChildren<QTimer*>().size() + (timer->parent() == nullptr ? 1 : 0), 1);
    // After 600 ms one 500 ms tick has passed, which swaps in the null icon given to startFlash.
    QTest::qWait(600);
    EXPECT_TRUE(tray.trayIcon()->icon().isNull());

    window_.minimized = true;
    // A Trigger activation on a minimised window calls showNormal and then raise, in that order,
    // stops the timer and restores a non-null steady icon.
    tray.activate(QSystemTrayIcon::Trigger);
    EXPECT_EQ(window_.calls, (QStringList { QStringLiteral("showNormal"), QStringLiteral("raise") }));
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(tray.trayIcon()->icon().isNull());
}

// Offline, the steady icon is the grey one, also between the flashes; back online, the usual one. The
// tooltip names the profile, so that two open profiles' icons tell apart.
TEST_F(SystemTrayTest, OfflineIconAndProfileTooltip)
{
    // Icons are compared as 16 by 16 images because QIcon has no comparison by content. The
    // asserts make sure the images differ, so the checks below can tell them apart.
    const auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    const QImage steady = image(QIcon(QStringLiteral(":applicationIcon/kivra_app.ico")));
    const QImage offline = image(QIcon(QStringLiteral(":applicationIcon/images/tray_offline.png")));
    const QImage attention = image(QIcon(QStringLiteral(":applicationIcon/images/tray_attention.png")));
    ASSERT_NE(steady, offline);
    ASSERT_NE(steady, attention);

    ui::SystemTray tray(&owner_);
    EXPECT_EQ(tray.trayIcon()->toolTip(), QStringLiteral("青禾桌商家版"));
    tray.setProfileLabel(QStringLiteral("甲（面馆）"));
    EXPECT_EQ(tray.trayIcon()->toolTip(), QStringLiteral("青禾桌商家版 - 甲（面馆）"));

    tray.setOffline(true);
    EXPECT_EQ(image(tray.trayIcon()->icon()), offline);
    // Flashing every 100 ms while offline, six samples taken 100 ms apart must catch both phases,
    // the attention icon and the offline one, and never the usual steady icon.
    tray.startFlash(QIcon(QStringLiteral(":applicationIcon/images/tray_attention.png")), 100);
    QList<QImage> shown;
    for (int i = 0; i < 6; ++i) {
        QTest::qWait(100);
        shown << image(tray.trayIcon()->icon());
    }
    EXPECT_TRUE(shown.contains(attention));
    EXPECT_TRUE(shown.contains(offline));
    EXPECT_FALSE(shown.contains(steady));
    // Stopping the flash returns the offline icon while offline is still set, not the usual one.
    tray.stopFlash();
    EXPECT_EQ(image(tray.trayIcon()->icon()), offline);

    tray.setOffline(false);
    EXPECT_EQ(image(tray.trayIcon()->icon()), steady);
}

} // namespace
