/*
 * Tests FrameLessDialog's own window handling: the resize zones and cursors in its 3-pixel edges,
 * edge resizing that keeps the minimum width, and the maximise preview when the title bar is
 * dragged to the screen top. It also covers restoring a maximised window by dragging it,
 * double-click maximising and its two switches, the title-bar cursors, setTile, the edge shadow,
 * and layout margins that follow the window state. Each test starts from a shown dialog at 100,100
 * sized 400x300 with a 25-pixel title bar, and all points passed to the helpers are global.
 */
#include "winframe/frame_less_dialog.h"

#include "support/gui_application.h"
#include "support/window_events.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using winframe::FrameLessDialog;

namespace {

const QRect kNormal(100, 100, 400, 300);

class FrameLessDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(guiApplication());
        dialog = std::make_unique<FrameLessDialog>();
        // With the top edge of 3, the title bar spans y 103 to 127 globally, so presses at y 110
        // hit it.
        title()->setFixedHeight(25);
        dialog->setGeometry(kNormal);
        dialog->show();
        ASSERT_TRUE(waitUntil([this] { return dialog->isVisible() && dialog->geometry() == kNormal; }));
    }

    QLabel* title() const { return dialog->findChild<QLabel*>(QStringLiteral("title_widget")); }
    // The layout margins are the edge widths: 3 on each side for a normal window, 0 when
    // maximised.
    QMargins margins() const { return dialog->layout()->contentsMargins(); }
    QRect screenGeometry() const { return QGuiApplication::primaryScreen()->geometry(); }
    bool isMaximized() const { return dialog->windowState().testFlag(Qt::WindowMaximized); }
    QWidget* preview() const
    {
        // The preview is found as the only parentless Tool window, since the test has no other
        // handle on it.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->windowFlags().testFlag(Qt::Tool) && top->parentWidget() == nullptr)
                return top;
        }
        return nullptr;
    }
    // The alpha of the dialog's own rendering at a pixel of its edge.
    int edgeAlpha(const QPoint& pixel) const { return dialog->grab().toImage().pixelColor(pixel).alpha(); }

    std::unique_ptr<FrameLessDialog> dialog;
};

struct ZoneCase
{
    const char* name;
    QPoint point; // global
    Qt::CursorShape cursor;
    winframe::Direction zone;
};

TEST_F(FrameLessDialogTest, PointsTwoPixelsInsideEachEdgeAndCornerPickTheirZoneAndCursor)
{
    // The window spans (100,100)-(499,399) with edges of 3.
    const ZoneCase cases[] = {
        { "top-left", { 102, 102 }, Qt::SizeFDiagCursor, winframe::EdgeTopLeft },
        { "bottom-right", { 497, 397 }, Qt::SizeFDiagCursor, winframe::EdgeBottomRight },
        { "bottom-left", { 102, 397 }, Qt::SizeBDiagCursor, winframe::EdgeBottomLeft },
        { "top-right", { 497, 102 }, Qt::SizeBDiagCursor, winframe::EdgeTopRight },
        { "left", { 102, 250 }, Qt::SizeHorCursor, winframe::EdgeLeft },
        { "right", { 497, 250 }, Qt::SizeHorCursor, winframe::EdgeRight },
        { "top", { 300, 102 }, Qt::SizeVerCursor, winframe::EdgeTop },
        { "bottom", { 300, 397 }, Qt::SizeVerCursor, winframe::EdgeBottom },
        { "centre", { 300, 250 }, Qt::ArrowCursor, winframe::EdgeNone },
    };
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        hoverMove(dialog.get(), c.point);
        EXPECT_EQ(dialog->cursor().shape(), c.cursor);
        if (c.zone != winframe::EdgeNone) {
            // getEdgeRect works in global coordinates, so the zone's rectangle must contain the
            // global point.
            EXPECT_TRUE(dialog->getEdgeRect(c.zone).contains(c.point));
        }
    }
    // EdgeNone gives the widget's local rect, (0,0) 400x300, unlike the global zones.
    EXPECT_EQ(dialog->getEdgeRect(winframe::EdgeNone), dialog->rect());
    // Corner zones span 100 to 103 inclusive, four pixels. The side zone on the right runs from y
    // 103 to 396, between the corners.
    EXPECT_EQ(dialog->getEdgeRect(winframe::EdgeTopLeft), QRect(QPoint(100, 100), QPoint(103, 103)));
    EXPECT_EQ(dialog->getEdgeRect(winframe::EdgeRight), QRect(QPoint(496, 103), QPoint(499, 396)));
}

TEST_F(FrameLessDialogTest, MaximisedWindowShowsNoResizeCursorAndTurnedOffResizingChangesNothing)
{
    hoverMove(dialog.get(), { 102, 102 });
    ASSERT_EQ(dialog->cursor().shape(), Qt::SizeFDiagCursor);
    // Maximising moves the edges onto the screen border, so points 2 pixels inside the screen
    // corners must show no resize cursor.
    doubleClick(title(), { 300, 110 });
    ASSERT_TRUE(waitUntil([this] { return dialog->geometry() == screenGeometry(); }));
    hoverMove(dialog.get(), screenGeometry().topLeft() + QPoint(2, 2));
    EXPECT_EQ(dialog->cursor().shape(), Qt::ArrowCursor);
    hoverMove(dialog.get(), screenGeometry().bottomRight() - QPoint(2, 2));
    EXPECT_EQ(dialog->cursor().shape(), Qt::ArrowCursor);

    FrameLessDialog fixed;
    fixed.setCustomResizing(false);
    fixed.setGeometry(kNormal);
    fixed.show();
    ASSERT_TRUE(waitUntil([&] { return fixed.geometry() == kNormal; }));
    // A cursor set by hand shows whether hovering an edge changes it while resizing is off.
    fixed.setCursor(Qt::CrossCursor);
    hoverMove(&fixed, { 102, 250 });
    EXPECT_EQ(fixed.cursor().shape(), Qt::CrossCursor);
    press(&fixed, { 102, 250 });
    drag(&fixed, { 150, 250 });
    release(&fixed, { 150, 250 });
    // Gives any pending move or resize time to land before the geometry is compared.
    runEvents(50);
    EXPECT_EQ(fixed.geometry(), kNormal);
}

TEST_F(FrameLessDialogTest, DraggingTheLeftEdgeStopsAtTheMinimumWidth)
{
    dialog->setMinimumWidth(250);
    hoverMove(dialog.get(), { 102, 250 });
    press(dialog.get(), { 102, 250 });
    drag(dialog.get(), { 180, 250 });
    ASSERT_TRUE(
        waitUntil([this] { return dialog->geometry() == QRect(QPoint(180, 100), QPoint(499, 399)); }));
    drag(dialog.get(), { 400, 250 });
    // At x 400 the width would be 100. The edge stops at 499 - 250 + 1 = 250 to keep the 250
    // minimum width.
    ASSERT_TRUE(waitUntil([this] { return dialog->geometry() == QRect(QPoint(250, 100), QPoint(499, 399)); }))
        << dialog->geometry().x() << " " << dialog->geometry().width();
    EXPECT_EQ(dialog->width(), 250);
    release(dialog.get(), { 400, 250 });
    // After release the pointer at x 400 lies inside the window, away from any edge.
    EXPECT_EQ(dialog->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(FrameLessDialogTest, TitleBarAtTheScreenTopShowsThePreviewAndReleasingThereMaximises)
{
    const QRect screen = screenGeometry();
    press(title(), { 300, 110 });
    drag(dialog.get(), { 300, 60 });
    // The 50-pixel upward drag moves the window from (100,100) to (100,50).
    ASSERT_TRUE(waitUntil([this] { return dialog->pos() == QPoint(100, 50); }));
    ASSERT_NE(preview(), nullptr);
    // The preview window exists from the drag on but shows only near the screen top.
    EXPECT_FALSE(preview()->isVisible());

    drag(dialog.get(), { 300, screen.top() + 3 });
    ASSERT_TRUE(preview()->isVisible());
    // The preview covers the screen inset by 7 pixels on each side.
    EXPECT_EQ(preview()->geometry(), screen.adjusted(7, 7, -7, -7));
    EXPECT_NEAR(preview()->windowOpacity(), 0.3, 0.005); // kept in 8 bits

    drag(dialog.get(), { 300, screen.top() + 4 });
    // The threshold: 3 pixels below the screen top shows the preview, 4 hides it again.
    EXPECT_FALSE(preview()->isVisible());
    EXPECT_FALSE(isMaximized());

    drag(dialog.get(), { 300, screen.top() + 1 });
    ASSERT_TRUE(preview()->isVisible());
    // Releasing while the preview shows maximises and drops the margins to 0.
    release(dialog.get(), { 300, screen.top() + 1 });
    EXPECT_FALSE(preview()->isVisible());
    EXPECT_TRUE(isMaximized());
    EXPECT_EQ(margins(), QMargins(0, 0, 0, 0));
    EXPECT_TRUE(waitUntil([&] { return dialog->geometry() == screen; }));
}

TEST_F(FrameLessDialogTest, DraggingTheTitleBarOfAMaximisedWindowRestoresItUnderThePointer)
{
    doubleClick(title(), { 300, 110 });
    ASSERT_TRUE(waitUntil([this] { return dialog->geometry() == screenGeometry(); }));
    const QRect maximised = dialog->geometry();

    const QPoint grabbedAt(200, 10);
    press(title(), grabbedAt);
    const QPoint pointer(200, 40);
    drag(dialog.get(), pointer);
    EXPECT_FALSE(isMaximized());
    EXPECT_EQ(margins(), QMargins(3, 3, 3, 3));
    // The pointer keeps its share of the width. On a 1920-wide screen from 0: share = 200/1919 ≈
    // 0.104, int(0.104 × 400) = 41, so x = 159. Vertically, y = 40 - 3 - 10 - 1 = 26.
    const float share = float(grabbedAt.x() - maximised.left()) / float(maximised.right() - maximised.left());
    const QRect restored(pointer.x() - int(share * 400), pointer.y() - 3 - grabbedAt.y() - 1, 400, 300);
    ASSERT_TRUE(waitUntil([&] { return dialog->geometry() == restored; }))
        << dialog->geometry().x() << "," << dialog->geometry().y() << " " << dialog->width() << "x"
        << dialog->height();

    // The drag goes on from where the pointer now holds the restored window.
    drag(dialog.get(), pointer + QPoint(50, 20));
    // Once restored, the window moves by the pointer's own delta.
    EXPECT_TRUE(waitUntil([&] { return dialog->geometry() == restored.translated(50, 20); }));
    release(dialog.get(), pointer + QPoint(50, 20));
}

TEST_F(FrameLessDialogTest, DoubleClickOnTheTitleBarMaximisesOnlyWhenBothSwitchesAllowIt)
{
    const struct
    {
        const char* name;
        bool dbclick;
        bool resizing;
        bool maximises;
    } cases[] = {
        { "both on", true, true, true },
        { "double-click maximising off", false, true, false },
        { "custom resizing off", true, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dialog per case keeps one case's switches and state out of the next.
        FrameLessDialog other;
        other.findChild<QLabel*>(QStringLiteral("title_widget"))->setFixedHeight(25);
        other.setDbclickMaxsizing(c.dbclick);
        other.setCustomResizing(c.resizing);
        other.setGeometry(kNormal);
        other.show();
        ASSERT_TRUE(waitUntil([&] { return other.geometry() == kNormal; }));
        doubleClick(other.findChild<QLabel*>(QStringLiteral("title_widget")), { 300, 110 });
        EXPECT_EQ(other.windowState().testFlag(Qt::WindowMaximized), c.maximises);
        // A double click below the title bar never maximises.
        other.showNormal();
        // y 250 lies below the title bar (103 to 127), in the main area.
        doubleClick(&other, { 300, 250 });
        EXPECT_FALSE(other.windowState().testFlag(Qt::WindowMaximized));
    }
}

// A title-bar widget that changes (the max button's icon follows every maximise and restore) has the title
// bar's layout redone later: a double click before that still finds the title bar and maximises.
TEST_F(FrameLessDialogTest, DoubleClickRightAfterATitleBarWidgetChangedMaximises)
{
    auto* button = new QToolButton;
    dialog->addWidgetToLayout(button, FrameLessDialog::TitleLayout, nullptr, nullptr, Qt::AlignRight, 0);
    // Lets the first layout pass finish, so the icon and text changes below queue another one that
    // is still pending at the double click.
    runEvents(50);
    button->setIcon(dialog->style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    button->setText(QStringLiteral("restore"));
    doubleClick(title(), { 300, 110 });
    EXPECT_TRUE(isMaximized());
    EXPECT_EQ(margins(), QMargins(0, 0, 0, 0));
}

TEST_F(FrameLessDialogTest, TitleBarCursorFollowsPressesAndItsButtons)
{
    auto* button = new QToolButton;
    dialog->addWidgetToLayout(button, FrameLessDialog::TitleLayout, nullptr, nullptr, Qt::AlignRight, 0);

    // A press on the label itself shows the closed hand; its release shows the open hand.
    press(title(), { 200, 110 });
    EXPECT_EQ(title()->cursor().shape(), Qt::ClosedHandCursor);
    release(title(), { 200, 110 });
    EXPECT_EQ(title()->cursor().shape(), Qt::OpenHandCursor);

    // The button's events reach the title label's filter, which switches to the arrow at the
    // label's next hover move.
    sendHover(button, QEvent::HoverEnter);
    sendHover(title(), QEvent::HoverMove);
    EXPECT_EQ(title()->cursor().shape(), Qt::ArrowCursor);

    sendHover(button, QEvent::HoverLeave);
    sendHover(title(), QEvent::HoverMove);
    EXPECT_EQ(title()->cursor().shape(), Qt::OpenHandCursor);

    // A press on the button (which takes it) keeps the arrow until its release.
    sendMouse(button, QEvent::MouseButtonPress, button->mapToGlobal(button->rect().center()), Qt::LeftButton,
        Qt::LeftButton);
    sendHover(title(), QEvent::HoverMove);
    EXPECT_EQ(title()->cursor().shape(), Qt::ArrowCursor);
    // Expected false: within 50 ms the window must not move, since the press went to the button,
    // not the title bar.
    EXPECT_FALSE(waitUntil([this] { return dialog->pos() != kNormal.topLeft(); }, 50));
}

TEST_F(FrameLessDialogTest, SetTileWritesTheTitleAndDoesNothingWithoutATitleBar)
{
    dialog->setTile(QStringLiteral("Orders"));
    EXPECT_EQ(title()->text(), QStringLiteral("Orders"));
    // setTile also centres the text.
    EXPECT_EQ(title()->alignment(), Qt::AlignCenter);

    // With the title label deleted, setTile must find no target; the loop checks that no other
    // label got the text.
    delete title();
    dialog->setTile(QStringLiteral("Gone"));
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        EXPECT_NE(label->text(), QStringLiteral("Gone"));
    }
    // Adding to the removed title area is ignored too.
    auto* button = new QToolButton(dialog.get());
    dialog->addWidgetToLayout(button, FrameLessDialog::TitleLayout, nullptr, nullptr, Qt::AlignRight, 0);
}

TEST_F(FrameLessDialogTest, ShadowIsDrawnInTheEdgeOfANormalWindowOnly)
{
    // Local pixels inside the 3-pixel edge: left side, top side and top-left corner.
    const QPoint left(1, 150);
    const QPoint top(200, 1);
    const QPoint corner(1, 1);
    EXPECT_GT(edgeAlpha(left), 0);
    EXPECT_GT(edgeAlpha(top), 0);
    // Further out means more transparent: x 2 is more opaque than x 0.
    EXPECT_GT(edgeAlpha({ 2, 150 }), edgeAlpha({ 0, 150 })) << "the shadow fades outwards";
    EXPECT_GT(edgeAlpha(corner), 0);

    // Turning the shadow off leaves the edge pixels fully transparent.
    dialog->setAlphaEdge(false);
    EXPECT_EQ(edgeAlpha(left), 0);
    EXPECT_EQ(edgeAlpha(top), 0);

    dialog->setAlphaEdge(true);
    doubleClick(title(), { 300, 110 });
    ASSERT_TRUE(waitUntil([this] { return dialog->geometry() == screenGeometry(); }));
    // A maximised window draws no shadow at those pixels.
    EXPECT_EQ(edgeAlpha(left), 0);
    EXPECT_EQ(edgeAlpha(top), 0);
}

TEST_F(FrameLessDialogTest, StateChangesFromOutsideKeepMarginsShadowAndMaximiseButtonInStep)
{
    doubleClick(title(), { 300, 110 });
    ASSERT_TRUE(isMaximized());
    ASSERT_EQ(margins(), QMargins(0, 0, 0, 0));

    // The tray brings a minimised maximised window back with showNormal().
    dialog->showMinimized();
    EXPECT_EQ(margins(), QMargins(0, 0, 0, 0)) << "a minimised maximised window stays maximised";
    // showNormal from the minimised state restores a normal window: edges of 3, kNormal geometry
    // and the shadow back.
    dialog->showNormal();
    EXPECT_EQ(margins(), QMargins(3, 3, 3, 3));
    ASSERT_TRUE(waitUntil([this] { return dialog->geometry() == kNormal; }));
    EXPECT_GT(edgeAlpha({ 1, 150 }), 0);

    // One double click maximises again.
    doubleClick(title(), { 300, 110 });
    EXPECT_TRUE(isMaximized());
    EXPECT_EQ(margins(), QMargins(0, 0, 0, 0));

    // A window manager's restore and maximise.
    dialog->setWindowState(Qt::WindowNoState);
    EXPECT_EQ(margins(), QMargins(3, 3, 3, 3));
    dialog->setWindowState(Qt::WindowMaximized);
    EXPECT_EQ(margins(), QMargins(0, 0, 0, 0));
}

TEST_F(FrameLessDialogTest, EdgeWidthsAreTheMarginsOfTheNormalWindow)
{
    dialog->setEdgeWith(7, 6, 5, 4);
    EXPECT_EQ(margins(), QMargins(7, 6, 5, 4));
    // Right edge 5 and bottom edge 4 give a corner zone of 494 = 499 - 5 to 499 and 395 = 399 - 4
    // to 399.
    EXPECT_EQ(dialog->getEdgeRect(winframe::EdgeBottomRight), QRect(QPoint(494, 395), QPoint(499, 399)));
    doubleClick(title(), { 300, 110 });
    EXPECT_EQ(margins(), QMargins(0, 0, 0, 0));
    ASSERT_TRUE(waitUntil([this] { return dialog->geometry() == screenGeometry(); }));
    // y 10 is on the maximised title bar; restoring brings back the edge widths that were set, not
    // the default 3.
    doubleClick(title(), { 300, 10 });
    EXPECT_EQ(margins(), QMargins(7, 6, 5, 4));
}

} // namespace
