// Real windows on a private X server under the icewm window manager: what the window manager does to
// maximised windows, to the popup's placement and to the work area.
#include "winframe/cef_frame_less_dialog.h"
#include "winframe/notify_message_box.h"

#include "support/popup.h"
#include "support/window_events.h"

#include "testsupport/window_manager_display.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using winframe::CefFrameLessDialog;
using winframe::FrameLessDialog;
using winframe::NotifyMessageBox;

namespace {

// icewm's task bar takes the bottom 26 rows of the 1280x1024 screen.
const QRect kWorkArea(0, 0, 1280, 998);

// One display with its window manager, and one application on it, for the whole test program.
class WindowManagerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        display = std::make_unique<testsupport::WindowManagerDisplay>();
        if (!display->isRunning())
            return;
        qputenv("DISPLAY", display->displayName().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "winframe_window_manager_tests";
        static char* argv[] = { name, nullptr };
        application = std::make_unique<QApplication>(argc, argv);
    }

    void TearDown() override
    {
        // The application lets go of the display before the display goes.
        application.reset();
        display.reset();
    }

    static std::unique_ptr<testsupport::WindowManagerDisplay> display;
    static std::unique_ptr<QApplication> application;
};

std::unique_ptr<testsupport::WindowManagerDisplay> WindowManagerEnvironment::display;
std::unique_ptr<QApplication> WindowManagerEnvironment::application;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WindowManagerEnvironment);

// Where the X server really has a window, as xwininfo reports it.
QRect serverGeometry(const QWidget& window)
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"),
        { QStringLiteral("-display"), WindowManagerEnvironment::display->displayName(), QStringLiteral("-id"),
            QString::number(window.winId()) });
    if (!info.waitForFinished(5000) || info.exitCode() != 0)
        return QRect();
    const QString text = QString::fromLocal8Bit(info.readAllStandardOutput());
    auto field = [&text](const char* name) {
        const QRegularExpression pattern(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
        return pattern.match(text).captured(1).toInt();
    };
    return QRect(
        field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

class WindowManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WindowManagerEnvironment::display->isRunning())
            << WindowManagerEnvironment::display->error().toStdString();
        ASSERT_TRUE(WindowManagerEnvironment::application);
    }

    static bool exposed(const QWidget& window)
    {
        return window.windowHandle() && window.windowHandle()->isExposed();
    }
};

TEST_F(WindowManagerTest, WorkAreaEndsAboveTheTaskBar)
{
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 1024));
    EXPECT_TRUE(waitUntil([] { return QGuiApplication::primaryScreen()->availableGeometry() == kWorkArea; }));
}

TEST_F(WindowManagerTest, MaximiseFillsTheWorkAreaAndShowNormalBringsTheEdgeBack)
{
    FrameLessDialog dialog;
    auto* title = dialog.findChild<QLabel*>(QStringLiteral("title_widget"));
    title->setFixedHeight(25);
    const QRect normal(200, 150, 500, 360);
    dialog.setGeometry(normal);
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return exposed(dialog) && serverGeometry(dialog) == normal; }));

    doubleClick(title, normal.topLeft() + QPoint(100, 10));
    EXPECT_TRUE(
        waitUntil([&] { return serverGeometry(dialog) == kWorkArea && dialog.geometry() == kWorkArea; }));
    EXPECT_EQ(dialog.layout()->contentsMargins(), QMargins(0, 0, 0, 0));

    // Restored the way the tray restores a window: the edge comes back with the normal size (which
    // the window manager must not take from the maximised window), and one double click maximises again.
    dialog.showNormal();
    EXPECT_TRUE(waitUntil([&] { return !dialog.isMaximized() && serverGeometry(dialog) == normal; }));
    // icewm composes nothing: the edge is the one-pixel line, not the shadow's margins.
    EXPECT_EQ(dialog.layout()->contentsMargins(), QMargins(1, 1, 1, 1));
    runEvents(300);
    EXPECT_EQ(serverGeometry(dialog), normal);
    doubleClick(title, title->mapToGlobal(QPoint(100, 10)));
    EXPECT_TRUE(waitUntil([&] { return serverGeometry(dialog) == kWorkArea && dialog.isMaximized(); }));
    EXPECT_EQ(dialog.layout()->contentsMargins(), QMargins(0, 0, 0, 0));

    // And restored by a double click.
    doubleClick(title, title->mapToGlobal(QPoint(100, 10)));
    EXPECT_TRUE(waitUntil([&] { return !dialog.isMaximized() && serverGeometry(dialog) == normal; }));
    runEvents(300);
    EXPECT_EQ(serverGeometry(dialog), normal);
}

TEST_F(WindowManagerTest, PopupStaysOverTheMainAreaWhenTheDialogMovesAndResizes)
{
    CefFrameLessDialog dialog;
    dialog.findChild<QWidget*>(QStringLiteral("title_widget"))->setFixedHeight(25);
    auto* page = new QLabel(QStringLiteral("page"));
    page->setAutoFillBackground(true);
    dialog.addWidgetToLayout(page, FrameLessDialog::MainLayout, nullptr, nullptr, Qt::Alignment(), 0);
    QWidget* popup = popupOf(dialog);
    ASSERT_NE(popup, nullptr);

    auto popupOverMainArea = [&] {
        return popup->isVisible() && page->window() == popup
            && serverGeometry(*popup) == globalMainArea(dialog)
            && serverGeometry(dialog).topLeft() == dialog.pos();
    };

    dialog.setGeometry(150, 120, 600, 420);
    dialog.show();
    dialog.activateWindow();
    EXPECT_TRUE(waitUntil(popupOverMainArea));

    dialog.move(300, 200);
    EXPECT_TRUE(waitUntil([&] { return dialog.pos() == QPoint(300, 200) && popupOverMainArea(); }));

    dialog.resize(700, 500);
    EXPECT_TRUE(waitUntil([&] { return dialog.size() == QSize(700, 500) && popupOverMainArea(); }));

    dialog.showMinimized();
    EXPECT_TRUE(waitUntil([&] { return !popup->isVisible() && page->window() == &dialog; }));
    dialog.showNormal();
    dialog.activateWindow();
    EXPECT_TRUE(waitUntil(popupOverMainArea));
}

TEST_F(WindowManagerTest, NoticeBoxSitsInTheCornerAboveTheTaskBar)
{
    NotifyMessageBox box;
    box.resize(320, 64);
    QLabel viewer(QStringLiteral("printer"));
    box.registerMsgViwer(QStringLiteral("printer_connected"), &viewer);
    box.show(QStringLiteral("printer_connected"), QString());
    const QRect corner(kWorkArea.right() - 320, kWorkArea.bottom() - 64, 320, 64);
    EXPECT_TRUE(waitUntil([&] { return exposed(box) && serverGeometry(box) == corner; }));
    box.close();
}

} // namespace
