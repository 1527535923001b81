// What reaches the main window from the bus, the desktop notices and the pages, offscreen: indicators,
// notices, the settings page a notice opens, the head label, and the agent's call to the front.
#include "main_window/window_fixture.h"

#include "kivra/kivra_main.h"
#include "kivra/subscribe_handler.h"
#include "message/main_window_msg.h"
#include "ui/app_main_window.h"
#include "ui/notification_manager.h"
#include "ui/settings_dlg.h"
#include "ui/status_button.h"

#include <testsupport/page_wait.h>
#include <toolbox/ipc_define/publish_msg.h>
#include <winframe/notify_message_box.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWebEnginePage>

namespace window_test {
namespace {

using testsupport::waitUntil;

std::string published(const QString& topic, const QVariantList& parameters = {})
{
    toolbox::ipc_define::PublishMsg msg(topic);
    for (const QVariant& parameter : parameters)
        msg.addArgument(parameter);
    return msg.toString().toStdString();
}

void fromBus(const std::string& text)
{
    kivra::SubscribeHandler::get()->onBusMessage(text.data(), static_cast<unsigned int>(text.size()), false);
}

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
        storeEnabledPrinter(c.printerConnected);
        ui::StatusButton* indicator = c.topic == QLatin1String("networkHasChanged")
            ? window->networkIndicator()
            : window->printerIndicator();
        const QString networkBefore = window->networkIndicator()->text();
        const bool boxWasOpen = notices->noticeBox()->isVisible();
        fromBus(published(c.topic, c.parameters));
        // Notices take their turns 2 s apart: wait for this one's.
        EXPECT_TRUE(waitUntil(
            [&] {
                if (c.notice.isEmpty())
                    return indicator->text() == c.text && !(boxWasOpen && notices->noticeBox()->isVisible());
                return indicator->text() == c.text && notices->noticeBox()->isVisible()
                    && notices->viewer(c.notice)->isVisible();
            },
            6000));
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

    tell(window, message::hideStatusBarMask);
    EXPECT_FALSE(head->isVisible());
    tell(window, message::showStatusBarMask);
    EXPECT_TRUE(head->isVisible());

    tell(window, message::networkBad);
    agent_.clearRequests();
    for (const int unknown : { 10, 15, 16, -1 })
        window->notifyNumber(unknown);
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
    window->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return window->isMinimized(); }));

    ui::NotificationManager* notices = windows_->notices();
    fromBus(published(QStringLiteral("printerHasChanged"), { 1 }));
    QWidget* notice = notices->viewer(QStringLiteral("printer_not_connected"));
    ASSERT_TRUE(waitUntil([&] { return notice->isVisible(); }));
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

} // namespace
} // namespace window_test
