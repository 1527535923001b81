// The main window in a real window under a window manager: the stored geometry, what closing stores,
// Escape, the forward entry, the settings dialog and the tray icon.
#include "main_window/window_fixture.h"

#include "kivra/kivra_main.h"
#include "ui/app_main_window.h"
#include "ui/notification_manager.h"
#include "ui/settings_dlg.h"
#include "ui/system_tray.h"

#include <pageshell/cef_wgt.h>
#include <testsupport/page_wait.h>
#include <toolbox/ipc_define/publish_msg.h>
#include <toolbox/utility_structs/window_info.h>
#include <winframe/notify_message_box.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWindow>

namespace window_test {
namespace {

using testsupport::runJs;
using testsupport::waitUntil;
using toolbox::utility_structs::WindowInfo;

bool sameImage(const QIcon& icon, const QString& resource)
{
    return icon.pixmap(16, 16).toImage() == QIcon(resource).pixmap(16, 16).toImage();
}

// True only once the window has a native handle and the window system reports it exposed;
// isVisible alone turns true before the window is actually mapped, so the tests wait on this
// instead.
bool exposed(const QWidget* window)
{
    return window->windowHandle() != nullptr && window->windowHandle()->isExposed();
}

// Helpers over the fixture's windows_ that find title-bar and toolbar widgets of the open main
// window by object name or by text.
class MainWindowTest : public WindowTest
{
protected:
    // Looks a tool button up by object name; it returns null when none has that name, and the
    // tests that use it dereference the result at once.
    QToolButton* titleButton(const char* name) const
    {
        return windows_->window()->findChild<QToolButton*>(QString::fromLatin1(name));
    }
    // Takes the first push button whose visible text equals the settings label, or null, so a
    // changed label makes the clicks below land on nothing.
    QPushButton* settingsButton() const
    {
        for (QPushButton* button : windows_->window()->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("设置"))
                return button;
        }
        return nullptr;
    }
};

// Each pass stores a geometry, opens a fresh window, checks how it opens, closes it, and checks
// what the close sent; both passes share the same normal rectangle and zoom.
TEST_F(MainWindowTest, StoredGeometryOpensTheWindowAndClosingStoresTheNormalGeometryAndTheFlag)
{
    for (const bool maximised : { true, false }) {
        SCOPED_TRACE(maximised ? "stored maximised" : "stored normal");
        WindowInfo stored;
        stored.x = 100;
        stored.y = 80;
        stored.width = 1050;
        stored.height = 700;
        stored.maximize = maximised;
        stored.zoom_level = 125;
        storeWindowInfo(stored);
        // Cleared so the counts after the close cover this pass alone and not the previous
        // window's store and exit.
        agent_.clearRequests();
        ui::AppMainWindow* window = openMainWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(waitUntil([&] { return exposed(window); }))
            << "visible " << window->isVisible() << " maximised " << window->isMaximized() << " handle "
            << (window->windowHandle() ? window->windowHandle()->isVisible() : false);
        // Even when the stored state is maximised, this rectangle is what closing must store: the
        // maximised window fills the work area, but the saved geometry is the normal one.
        const QRect normal(100, 80, 1050, 700);
        if (maximised) {
            EXPECT_TRUE(waitUntil([&] {
                return window->isMaximized()
                    && window->geometry() == QGuiApplication::primaryScreen()->availableGeometry();
            }));
        } else {
            EXPECT_TRUE(waitUntil([&] { return !window->isMaximized() && window->geometry() == normal; }))
                << window->geometry().x() << "," << window->geometry().y() << " "
                << window->geometry().width() << "x" << window->geometry().height();
        }
        // The button shows what a click would do, so a maximised window carries the restore image
        // and a normal one the maximise image.
        EXPECT_TRUE(sameImage(titleButton("maxbutton")->icon(),
            maximised ? QStringLiteral(":applicationIcon/images/normal.png")
                      : QStringLiteral(":applicationIcon/images/max.png")));

        window->close();
        // Read with no wait after close, so the close is expected to have delivered its store, its
        // exit notice and its tone stop to the agent already, each exactly once.
        const auto stores = requests(QStringLiteral("setWindowInfo"));
        ASSERT_EQ(stores.size(), 1u);
        // The store carries the profile id first and the window info as JSON second.
        ASSERT_EQ(stores[0].parameters.size(), 2);
        EXPECT_EQ(stores[0].parameters.at(0).toInt(), kProfileId);
        const WindowInfo saved = WindowInfo::fromJson(stores[0].parameters.at(1).toString());
        EXPECT_EQ(QRect(saved.x, saved.y, saved.width, saved.height), normal);
        EXPECT_EQ(saved.maximize, maximised);
        EXPECT_EQ(saved.zoom_level, 125);
        EXPECT_EQ(requests(QStringLiteral("appExiting")).size(), 1u);
        EXPECT_EQ(requests(QStringLiteral("stopPlayTone")).size(), 1u);
        // Destroying the windows here lets the next pass open a new main window from the geometry
        // it has just stored.
        windows_.reset();
    }
}

TEST_F(MainWindowTest, MaxButtonTogglesTheStateAndItsIcon)
{
    ui::AppMainWindow* window = openMainWindow();
    ASSERT_NE(window, nullptr);
    // The agent's stored geometry is the default one.
    const QRect normal(0, 0, 1008, 665);
    ASSERT_TRUE(waitUntil([&] { return exposed(window) && settledAt(window, normal); }));
    QToolButton* button = titleButton("maxbutton");
    // Captured before the clicks: it is the geometry a maximised window must settle at.
    const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window->isMaximized() && settledAt(window, workArea); }));
    EXPECT_TRUE(sameImage(button->icon(), QStringLiteral(":applicationIcon/images/normal.png")));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !window->isMaximized() && settledAt(window, normal); }));
    EXPECT_TRUE(sameImage(button->icon(), QStringLiteral(":applicationIcon/images/max.png")));

    // The button's new icon redoes the title bar's layout: the very next double click on the title bar
    // still maximises.
    QWidget* title = window->findChild<QWidget*>(QStringLiteral("title_widget"));
    ASSERT_NE(title, nullptr);
    // The point (60, 10) is in title-widget coordinates, mapped into the window and sent through
    // its native handle, so it passes through the title bar's own hit handling.
    QTest::mouseDClick(
        window->windowHandle(), Qt::LeftButton, Qt::NoModifier, title->mapTo(window, QPoint(60, 10)));
    EXPECT_TRUE(waitUntil([&] { return window->isMaximized() && settledAt(window, workArea); }));
}

TEST_F(MainWindowTest, EscapeLeavesTheWindowOpen)
{
    ui::AppMainWindow* window = openMainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitUntil([&] { return exposed(window); }));
    window->activateWindow();
    // The result is ignored: the key presses below are sent whether or not activation is reported
    // within 3 s.
    waitUntil([&] { return window->isActiveWindow(); }, 3000);
    // The main window is a dialog, so an Escape it did not swallow would show up here as a
    // rejection.
    QSignalSpy rejected(window, &QDialog::rejected);
    // Once as the window system delivers it (to the focused page), once to the window itself.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QTest::keyClick(window, Qt::Key_Escape);
    // A predicate that never holds turns this into a 300 ms pause that gives any close time to
    // happen.
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(rejected.count(), 0);
    EXPECT_TRUE(requests(QStringLiteral("setWindowInfo")).empty());
    EXPECT_TRUE(requests(QStringLiteral("appExiting")).empty());
}

// The engine skips, going back, the entries of a page the user never touched: touch each one first.
void touch(ui::CefWgt* view)
{
    // The click goes to the view's focus proxy, the widget that takes the page's input; a missing
    // proxy fails the test.
    QWidget* input = pageOf(view)->view()->focusProxy();
    ASSERT_NE(input, nullptr);
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // A 300 ms pause before the next navigation.
    waitUntil([] { return false; }, 300);
}

TEST_F(MainWindowTest, ForwardEntryIsEnabledOnlyWhileThePageCanGoForward)
{
    ui::AppMainWindow* window = openMainWindow();
    ASSERT_NE(window, nullptr);
    QAction* forward = window->forwardAction();
    QAction* back = window->backAction();
    EXPECT_EQ(forward->text(), QStringLiteral("前进"));
    EXPECT_FALSE(forward->isEnabled());
    EXPECT_FALSE(back->isEnabled());
    ui::CefWgt* view = window->pageView();
    QWebEnginePage* page = pageOf(view);
    const QString start = QString::fromLatin1(kPageUrl);
    const QString other = QStringLiteral("kivra://dist/frame.html");

    // Touched before each navigation away, so that going back stops at this entry rather than
    // skipping it.
    touch(view);
    runJs(page, QStringLiteral("location.href = '%1'").arg(other));
    ASSERT_TRUE(waitForPage(view, other));
    EXPECT_TRUE(waitUntil([&] { return back->isEnabled(); }));
    EXPECT_FALSE(forward->isEnabled());

    touch(view);
    back->trigger();
    ASSERT_TRUE(waitForPage(view, start));
    EXPECT_TRUE(waitUntil([&] { return forward->isEnabled(); }));
    // Back at the first entry there is nothing behind it, so only forward may be enabled.
    EXPECT_FALSE(back->isEnabled());

    forward->trigger();
    ASSERT_TRUE(waitForPage(view, other));
    EXPECT_TRUE(waitUntil([&] { return !forward->isEnabled() && back->isEnabled(); }));

    // The single-page application moves by its address's fragment: a new entry ends going forward.
    back->trigger();
    ASSERT_TRUE(waitForPage(view, start));
    ASSERT_TRUE(waitUntil([&] { return forward->isEnabled(); }));
    touch(view);
    runJs(page, QStringLiteral("location.hash = '#/orders'"));
    ASSERT_TRUE(waitForPage(view, start + QStringLiteral("#/orders")));
    EXPECT_TRUE(waitUntil([&] { return !forward->isEnabled() && back->isEnabled(); }));
}

// The stored window is 1100x720 at (60, 40); the dialog is centred on it and must not be recreated
// on a second open.
TEST_F(MainWindowTest, SettingsDialogOpensCentredAndWindowModalAndIsReusedOnTheGeneralPage)
{
    WindowInfo stored;
    stored.x = 60;
    stored.y = 40;
    stored.width = 1100;
    stored.height = 720;
    storeWindowInfo(stored);
    ui::AppMainWindow* window = openMainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitUntil([&] { return exposed(window) && settledAt(window, QRect(60, 40, 1100, 720)); }));
    // The dialog is created lazily, on the first click of the settings button.
    EXPECT_EQ(window->settingsDlg(), nullptr);

    QTest::mouseClick(settingsButton(), Qt::LeftButton);
    ui::SettingsDlg* dialog = window->settingsDlg();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), window);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    const QRect area = window->geometry();
    // With the window at 60..1159 by 40..759, the centre is (60+1159)/2 = 609 and (40+759)/2 =
    // 399, giving a 708x483 dialog at (255, 158).
    const QRect centred(
        (area.left() + area.right()) / 2 - 354, (area.top() + area.bottom()) / 2 - 241, 708, 483);
    EXPECT_TRUE(waitUntil([&] { return exposed(dialog) && dialog->geometry() == centred; }))
        << dialog->geometry().x() << "," << dialog->geometry().y() << " " << dialog->geometry().width() << "x"
        << dialog->geometry().height();
    const QString general = QStringLiteral("kivra://dist/index.html#/general");
    ASSERT_TRUE(waitForPage(dialog->pageView(), general));

    // The main window takes no input while the dialog is open.
    clickThroughWindowSystem(titleButton("maxbutton"));
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(window->isMaximized());

    const QString print = QStringLiteral("kivra://dist/index.html#/print");
    // Moved to another page before closing, so that reopening can show it is returned to the
    // general page.
    dialog->resetUrl(print);
    ASSERT_TRUE(waitForPage(dialog->pageView(), print));
    QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("closebutton")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));

    // Closed, the main window takes input again.
    clickThroughWindowSystem(titleButton("maxbutton"));
    EXPECT_TRUE(waitUntil([&] {
        return window->isMaximized()
            && settledAt(window, QGuiApplication::primaryScreen()->availableGeometry());
    }));
    clickThroughWindowSystem(titleButton("maxbutton"));
    // Restored to the geometry the window had before the dialog first opened.
    EXPECT_TRUE(waitUntil([&] { return !window->isMaximized() && settledAt(window, area); }));

    QTest::mouseClick(settingsButton(), Qt::LeftButton);
    EXPECT_EQ(window->settingsDlg(), dialog);
    // Exactly one settings dialog below the window: the second click reused it.
    EXPECT_EQ(window->findChildren<ui::SettingsDlg*>().size(), 1);
    EXPECT_TRUE(waitUntil([&] { return dialog->isVisible() && dialog->geometry() == centred; }));
    EXPECT_TRUE(waitForPage(dialog->pageView(), general));
}

TEST_F(MainWindowTest, TrayIconDocksInTheWindowManagersNotificationAreaAndAClickStopsItsBlinking)
{
    ui::AppMainWindow* window = openMainWindow();
    ASSERT_NE(window, nullptr);
    // The icon can dock only once the window manager offers a notification area.
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    QSystemTrayIcon* icon = window->tray()->trayIcon();
    EXPECT_TRUE(icon->isVisible());
    // The icon sits in the task bar below the work area.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(waitUntil([&] {
        const QRect docked = icon->geometry();
        // The geometry is invalid until the icon is docked; a top at or below the work area's last
        // row puts it in the task bar.
        return docked.isValid() && screen.contains(docked) && docked.top() >= work.bottom();
    })) << icon->geometry().x()
        << "," << icon->geometry().y() << " " << icon->geometry().width() << "x" << icon->geometry().height();

    window->startFlashIcon();
    QTimer* timer = window->tray()->flashTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    // Blinking shows the attention image (a red dot) in turn with the steady one.
    EXPECT_TRUE(waitUntil([&] {
        return sameImage(icon->icon(), QStringLiteral(":applicationIcon/images/tray_attention.png"));
    }));
    // A click on the docked icon itself, as the window system delivers it.
    QWidget* docked = nullptr;
    // The docked icon's widget is found by its class name among the top-level widgets, keeping the
    // last visible one.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0 && widget->isVisible())
            docked = widget;
    }
    ASSERT_NE(docked, nullptr);
    clickThroughWindowSystem(docked);
    EXPECT_TRUE(waitUntil([&] { return !timer->isActive(); }));
    // Stopping the blink must also leave the steady application icon showing, not whichever image
    // the last tick put up.
    EXPECT_TRUE(sameImage(icon->icon(), QStringLiteral(":applicationIcon/kivra_app.ico")));
}

TEST_F(MainWindowTest, SecondNoticeReplacesTheFirstAtTheBottomRightOfTheWorkArea)
{
    ui::AppMainWindow* window = openMainWindow();
    ASSERT_NE(window, nullptr);
    ui::NotificationManager* notices = windows_->notices();
    // Builds the text of a published topic with its arguments, as the bus would deliver it to the
    // notification manager.
    const auto published = [](const QString& topic, const QVariantList& parameters) {
        toolbox::ipc_define::PublishMsg msg(topic);
        for (const QVariant& parameter : parameters)
            msg.addArgument(parameter);
        return msg.toString();
    };
    notices->notify(published(QStringLiteral("printerHasChanged"), { 1 }));
    notices->notify(published(QStringLiteral("networkHasChanged"), { 1, 0 }));
    QWidget* printer = notices->viewer(QStringLiteral("printer_not_connected"));
    QWidget* network = notices->viewer(QStringLiteral("network_not_connected"));
    winframe::NotifyMessageBox* box = notices->noticeBox();
    // The first notice shows at once; the second waits its turn and then takes the first one's
    // place rather than stacking beside it.
    EXPECT_TRUE(printer->isVisible());
    EXPECT_FALSE(network->isVisible());
    ASSERT_TRUE(waitUntil([&] { return network->isVisible(); }));
    EXPECT_FALSE(printer->isVisible());
    // In the corner of the work area, above the window manager's task bar.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(waitUntil([&] {
        // The geometry the window system holds for the box, allowed to fall up to 2 pixels short
        // of the work area's right and bottom edges.
        const QRect shown = serverGeometry(box);
        return box->isVisible() && work.contains(shown) && work.right() - shown.right() <= 2
            && work.bottom() - shown.bottom() <= 2;
    })) << serverGeometry(box).right()
        << "," << serverGeometry(box).bottom();
}

} // namespace
} // namespace window_test
