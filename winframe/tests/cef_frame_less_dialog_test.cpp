/*
 * Tests that CefFrameLessDialog moves its page widget into a separate popup window over the main
 * area while the dialog is shown. The page returns to the dialog when the dialog is minimised,
 * hidden or closed. The fixture adds a one-colour widget as the page, shows the dialog at 100,100
 * sized 400x300, and waits for popup mode. The support helpers find the popup, the main area, the
 * screenshot it holds and the follow timer. The tests check that the popup stays over the main
 * area through moves, resizes and title-bar drags. They also check that minimising leaves a
 * screenshot of the page, and that the follow timer runs only during a pressed drag.
 */
#include "winframe/cef_frame_less_dialog.h"

#include "support/gui_application.h"
#include "support/popup.h"
#include "support/window_events.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <memory>

using winframe::CefFrameLessDialog;
using winframe::FrameLessDialog;

namespace {

const QRect kNormal(100, 100, 400, 300);
const QColor kPageColour(200, 30, 40);

// Stands in for the page view: a widget that paints one colour all over.
QWidget* makePage()
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, kPageColour);
    page->setPalette(palette);
    return page;
}

class CefFrameLessDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(guiApplication());
        dialog = std::make_unique<CefFrameLessDialog>();
        // A fixed title height makes the presses below land on the title bar at known positions.
        dialog->findChild<QWidget*>(QStringLiteral("title_widget"))->setFixedHeight(25);
        page = makePage();
        dialog->addWidgetToLayout(page, FrameLessDialog::MainLayout, nullptr, nullptr, Qt::Alignment(), 0);
        popup = popupOf(*dialog);
        ASSERT_NE(popup, nullptr);
        ASSERT_FALSE(popup->isVisible());
        dialog->setGeometry(kNormal);
        dialog->show();
        dialog->activateWindow();
        // Popup mode is reached asynchronously after showing, hence the wait.
        ASSERT_TRUE(waitUntil([this] { return inPopupMode(); }));
    }

    // Popup mode: the popup is visible and the page's top-level window is the popup.
    bool inPopupMode() const { return popup->isVisible() && page->window() == popup && page->isVisible(); }
    bool inMainMode() const { return !popup->isVisible() && page->window() == dialog.get(); }
    // Both sides are global rectangles, so this also checks the popup's position, not just its
    // size.
    bool popupOverMainArea() const { return popup->geometry() == globalMainArea(*dialog); }
    QColor screenshotCentre() const
    {
        const QPixmap shot = mainAreaOf(*dialog)->pixmap(Qt::ReturnByValue);
        // A null pixmap gives an invalid colour, which never equals kPageColour.
        return shot.isNull() ? QColor() : shot.toImage().pixelColor(shot.rect().center());
    }

    std::unique_ptr<CefFrameLessDialog> dialog;
    QWidget* page = nullptr;
    QWidget* popup = nullptr;
};

TEST_F(CefFrameLessDialogTest, PopupCoversTheMainAreaAfterShowingMovingAndResizing)
{
    EXPECT_TRUE(popupOverMainArea());
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(page->size(), popup->size());

    dialog->move(160, 130);
    EXPECT_TRUE(waitUntil([this] { return dialog->pos() == QPoint(160, 130) && popupOverMainArea(); }));

    dialog->resize(520, 380);
    EXPECT_TRUE(waitUntil([this] { return dialog->size() == QSize(520, 380) && popupOverMainArea(); }));
    EXPECT_TRUE(waitUntil([this] { return page->size() == popup->size(); }));

    // Dragged by its title bar.
    press(dialog->findChild<QWidget*>(QStringLiteral("title_widget")), { 300, 140 });
    drag(dialog.get(), { 250, 200 });
    // The dialog sits at (160,130), so y 140 is on its title bar. The drag from (300,140) to
    // (250,200) moves it by (-50,+60), to (110,190).
    EXPECT_TRUE(waitUntil([this] { return dialog->pos() == QPoint(110, 190) && popupOverMainArea(); }));
    release(dialog.get(), { 250, 200 });

    // A smaller window than its last screenshot still shrinks.
    dialog->resize(300, 200);
    EXPECT_TRUE(waitUntil([this] { return dialog->size() == QSize(300, 200) && popupOverMainArea(); }));
}

TEST_F(CefFrameLessDialogTest, MinimisingLeavesAScreenshotAndRestoringBringsThePopupBack)
{
    // Waits until the popup has painted the page, so the screenshot taken on minimising can show
    // its colour.
    ASSERT_TRUE(waitUntil([this] { return popup->grab().toImage().pixelColor(10, 10) == kPageColour; }));
    dialog->showMinimized();
    // Checked without waiting: the page is back in the dialog as soon as showMinimized returns.
    EXPECT_TRUE(inMainMode());
    EXPECT_EQ(screenshotCentre(), kPageColour);

    dialog->showNormal();
    dialog->activateWindow();
    EXPECT_TRUE(waitUntil([this] { return inPopupMode() && popupOverMainArea(); }));
}

TEST_F(CefFrameLessDialogTest, ClosingThroughTheBaseAndHidingReturnThePageView)
{
    QWidget* base = dialog.get();
    // Called through the QWidget pointer, so the page must come back whichever close() is reached.
    EXPECT_TRUE(base->close());
    EXPECT_TRUE(inMainMode());
    EXPECT_FALSE(dialog->isVisible());

    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(waitUntil([this] { return inPopupMode(); }));
    dialog->hide();
    EXPECT_TRUE(inMainMode());

    dialog->show();
    ASSERT_TRUE(waitUntil([this] { return inPopupMode(); }));
    EXPECT_TRUE(dialog->close());
    EXPECT_TRUE(inMainMode());
}

TEST_F(CefFrameLessDialogTest, FollowTimerRunsOnlyFromAPressedMoveToTheRelease)
{
    QTimer* timer = followTimerOf(*dialog);
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());

    // A hover with no button held never starts the timer.
    hoverMove(dialog.get(), { 300, 250 });
    EXPECT_FALSE(timer->isActive());

    QWidget* title = dialog->findChild<QWidget*>(QStringLiteral("title_widget"));
    press(title, { 300, 110 });
    // A press alone does not start it either; only the move that follows does.
    EXPECT_FALSE(timer->isActive());
    drag(dialog.get(), { 320, 130 });
    EXPECT_TRUE(timer->isActive());
    // Lets the running timer fire for about 100 ms before checking that the popup kept up.
    runEvents(100);
    EXPECT_TRUE(popupOverMainArea());
    release(dialog.get(), { 320, 130 });
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(popupOverMainArea());

    // A resize from an edge follows too; a minimise in the middle of it stops the timer.
    hoverMove(dialog.get(), { dialog->geometry().right() - 1, 250 });
    // After the earlier drag the dialog sits at (120,120), so its right() is 519, and 518 lies in
    // its 3-pixel right edge.
    press(dialog.get(), { dialog->geometry().right() - 1, 250 });
    drag(dialog.get(), { dialog->geometry().right() + 20, 250 });
    EXPECT_TRUE(timer->isActive());
    dialog->showMinimized();
    EXPECT_FALSE(timer->isActive());
}

} // namespace
