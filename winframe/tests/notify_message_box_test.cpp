/*
 * Tests that a NotifyMessageBox shows the viewer registered for a topic, closes itself on a timer
 * that hovering holds off, sits in the screen's corner and closes from its title button. Each test
 * gets a fresh 320x64 box with three labels: two registered to topics and one spare. The labels
 * belong to the fixture's vector, not to the box. Checks go through the box's visible state, its
 * child widgets and its single QTimer child.
 */
#include "winframe/notify_message_box.h"

#include "support/gui_application.h"
#include "support/window_events.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using winframe::NotifyMessageBox;

namespace {

class NotifyMessageBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Widgets need the application to exist first, so the test stops here without one.
        ASSERT_TRUE(guiApplication());
        box = std::make_unique<NotifyMessageBox>();
        // The corner test's expected rectangle is built from these 320 and 64.
        box->resize(320, 64);
        // Each pointer gets a new label whose ownership passes to viewers; spare stays
        // unregistered for the duplicate-registration test.
        for (QLabel** viewer : { &printer, &network, &spare }) {
            *viewer = new QLabel;
            viewers.emplace_back(*viewer);
        }
        box->registerMsgViwer(QStringLiteral("printer_connected"), printer);
        box->registerMsgViwer(QStringLiteral("network_not_connected"), network);
    }

    // Shown in the box: inside it and visible there.
    bool shows(const QWidget* viewer) const
    {
        return box->isAncestorOf(viewer) && viewer->isVisibleTo(box.get());
    }
    // Takes the first QTimer child found as the auto-close timer.
    QTimer* autoCloseTimer() const { return box->findChild<QTimer*>(); }

    std::unique_ptr<NotifyMessageBox> box;
    QLabel* printer = nullptr;
    QLabel* network = nullptr;
    QLabel* spare = nullptr;
    // The box does not own its viewers. Declared after the box, so gone before it: a viewer that has
    // been shown sits inside it.
    std::vector<std::unique_ptr<QLabel>> viewers;
};

TEST_F(NotifyMessageBoxTest, ShowsOnlyTheViewerOfTheLastKnownTopic)
{
    // A registered viewer is not visible in the box until its topic is shown.
    EXPECT_FALSE(printer->isVisibleTo(box.get()));

    box->show(QStringLiteral("printer_connected"), QString());
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(shows(printer));

    box->show(QStringLiteral("network_not_connected"), QStringLiteral("ignored"));
    EXPECT_TRUE(shows(network));
    EXPECT_FALSE(shows(printer));

    // An unknown topic leaves the current viewer in place.
    box->show(QStringLiteral("no_such_topic"), QString());
    EXPECT_TRUE(shows(network));
    EXPECT_FALSE(shows(printer));

    // Forgetting the shown topic leaves its viewer where it is.
    box->unregisterMsgViwer(QStringLiteral("network_not_connected"));
    EXPECT_TRUE(shows(network));
    box->show(QStringLiteral("network_not_connected"), QString());
    EXPECT_TRUE(shows(network));
}

TEST_F(NotifyMessageBoxTest, SecondRegistrationOfATopicKeepsTheFirstViewer)
{
    box->registerMsgViwer(QStringLiteral("printer_connected"), spare);
    // A null viewer under a new topic must not disturb the existing registrations.
    box->registerMsgViwer(QStringLiteral("printer_not_connected"), nullptr);
    box->show(QStringLiteral("printer_connected"), QString());
    EXPECT_TRUE(shows(printer));
    EXPECT_FALSE(shows(spare));
}

TEST_F(NotifyMessageBoxTest, ViewerDeletedByItsOwnerIsForgotten)
{
    box->show(QStringLiteral("printer_connected"), QString());
    // The first entry is printer, the first label the loop created, so this deletes the shown
    // viewer.
    viewers.front().reset();
    box->show(QStringLiteral("network_not_connected"), QString());
    EXPECT_TRUE(shows(network));
    box->show(QStringLiteral("printer_connected"), QString());
    EXPECT_TRUE(shows(network));
}

TEST_F(NotifyMessageBoxTest, ClosesAfterTheFadeTimeButNotWhileThePointerIsOverIt)
{
    ASSERT_NE(autoCloseTimer(), nullptr);
    // The interval starts at 10000 ms.
    EXPECT_EQ(autoCloseTimer()->interval(), 10000);
    box->setAutoFadeTime(300);

    QElapsedTimer clock;
    clock.start();
    box->show(QStringLiteral("printer_connected"), QString());
    ASSERT_TRUE(waitUntil([this] { return !box->isVisible(); }, 5000));
    // A floor of 280 rather than 300 allows for timer slack.
    EXPECT_GE(clock.elapsed(), 280);

    // Hidden, not deleted: a later show brings it back and starts the wait again.
    box->show(QStringLiteral("printer_connected"), QString());
    ASSERT_TRUE(box->isVisible());
    sendHover(box.get(), QEvent::HoverEnter);
    // While hovered, the box stays up for 700 ms, longer than the 300 ms fade time.
    EXPECT_FALSE(waitUntil([this] { return !box->isVisible(); }, 700));

    clock.restart();
    sendHover(box.get(), QEvent::HoverLeave);
    // 150 ms is under the fade time, so the box is still up for the second leave.
    runEvents(150);
    // A second leave restarts the full wait.
    clock.restart();
    sendHover(box.get(), QEvent::HoverLeave);
    ASSERT_TRUE(waitUntil([this] { return !box->isVisible(); }, 5000));
    EXPECT_GE(clock.elapsed(), 280);
}

TEST_F(NotifyMessageBoxTest, FadeTimeOfZeroOrLessKeepsTheInterval)
{
    box->setAutoFadeTime(1500);
    box->setAutoFadeTime(0);
    box->setAutoFadeTime(-20);
    // The 0 and -20 calls leave the 1500 ms set before them.
    EXPECT_EQ(autoCloseTimer()->interval(), 1500);
}

TEST_F(NotifyMessageBoxTest, SitsInTheBottomRightCornerOfTheAvailableArea)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    box->show(QStringLiteral("printer_connected"), QString());
    EXPECT_TRUE(waitUntil([&] {
        // QRect::right() is left plus width minus one. On a 1280-wide area, right() is 1279, so
        // the box's left edge is at 959.
        return box->frameGeometry() == QRect(available.right() - 320, available.bottom() - 64, 320, 64);
    }));

    // Every show puts it back into the corner.
    box->move(10, 10);
    box->show(QStringLiteral("network_not_connected"), QString());
    EXPECT_TRUE(
        waitUntil([&] { return box->pos() == QPoint(available.right() - 320, available.bottom() - 64); }));
}

TEST_F(NotifyMessageBoxTest, CloseButtonInTheTitleAreaClosesIt)
{
    box->show(QStringLiteral("printer_connected"), QString());
    // The close button is the first QToolButton inside the label named title_widget.
    auto* button = box->findChild<QLabel*>(QStringLiteral("title_widget"))->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    button->click();
    // click() delivers synchronously, so the box is already hidden with no wait.
    EXPECT_FALSE(box->isVisible());
}

} // namespace
