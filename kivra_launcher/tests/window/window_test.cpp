/*
 * Tests the launcher's main window against the real page engine and the fake agent that the test
 * main starts. serveFixturePage scripts the agent's "getBinaryResource" reply with a small HTML
 * page that stores every reply and push it receives in window.received. settle pumps the Qt event
 * loop for a fixed time, so page loads, key presses and mouse events reach the window before the
 * checks run. Each test builds its own MainWindow and closes it at the end, except the
 * close-button test, where the button has already closed it.
 */
#include "window_test_env.h"

#include "ui/main_window.h"

#include <pageshell/cef_wgt.h>

#include <support/window_events.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace window_test {

void serveFixturePage(testsupport::FakeAgent& agent)
{
    // Records every reply and push it is handed, as the launcher's web application would act on them.
    const QByteArray page
        = "<!doctype html><html><head><script>window.received = [];"
          "window.__kivra__sendToJavascript__ = function (r) { window.received.push(JSON.stringify(r)); };"
          "</script></head><body>launcher page</body></html>";
    // The reply's single argument is the page in base64, as Latin-1 text.
    agent.setReply(
        QStringLiteral("getBinaryResource"), true, QJsonArray { QString::fromLatin1(page.toBase64()) });
}

namespace {

using kivra_launcher::Worker;
using ui::MainWindow;

void settle(int ms = 200)
{
    QElapsedTimer timer;
    timer.start();
    // Each processEvents call handles events for at most 20 ms, so the wait can run past ms by
    // about that much.
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(LauncherWindowTest, TheTypeChoosesThePageAndTheModality)
{
    // For each window type, the expected modality and start page; type 4 has no page (an empty
    // string) and is not modal.
    const struct
    {
        int type;
        Qt::WindowModality modality;
        const char* page;
    } cases[] = {
        { 1, Qt::ApplicationModal, "kivra://dist/index.html#/login/add?init=true" },
        { 2, Qt::NonModal, "kivra://dist/index.html#/login/select" },
        { 3, Qt::ApplicationModal, "kivra://dist/index.html#/login/add" },
        { 4, Qt::NonModal, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Every case uses the same 312x455 rectangle, because only modality, page, visibility and
        // object name are checked.
        MainWindow window(c.type, QRect(100, 100, 312, 455));
        EXPECT_EQ(window.windowModality(), c.modality);
        EXPECT_EQ(MainWindow::pageOf(c.type), QString::fromLatin1(c.page));
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.objectName(), QStringLiteral("launcher_widget"));
        window.close();
    }
}

TEST(LauncherWindowTest, EscapeLeavesTheWindowOpen)
{
    MainWindow window(2, QRect(100, 100, 426, 497));
    settle();
    // The key is sent only after settle, so the window has loaded its page and can handle the key.
    QTest::keyClick(&window, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(window.isVisible());
    window.close();
}

TEST(LauncherWindowTest, ShowingAPageTwiceLeavesOneView)
{
    MainWindow window(2, QRect(100, 100, 426, 497));
    window.showPage(MainWindow::pageOf(1));
    window.showPage(MainWindow::pageOf(2));
    settle(500);
    // Two showPage calls must reuse one CefWgt child rather than add a second.
    EXPECT_EQ(window.findChildren<ui::CefWgt*>().size(), 1);
    window.close();
    settle();
    // After close, the count is still one: closing the window does not destroy its view.
    EXPECT_EQ(window.findChildren<ui::CefWgt*>().size(), 1);
}

TEST(LauncherWindowTest, EdgesDoNotResize)
{
    MainWindow window(2, QRect(100, 100, 426, 497));
    settle();
    const QRect before = window.geometry();
    // A point 2 px inside the left edge, at half the height, is where a resizable frame would
    // offer a horizontal resize. The drag then pulls it 60 px to the left.
    const QPoint edge(before.left() + 2, before.center().y());
    hoverMove(&window, edge);
    press(&window, edge);
    drag(&window, edge + QPoint(-60, 0));
    release(&window, edge + QPoint(-60, 0));
    settle();
    EXPECT_EQ(window.geometry(), before);
    window.close();
}

TEST(LauncherWindowTest, TheCloseButtonOnlyClosesTheWindow)
{
    MainWindow window(2, QRect(100, 100, 426, 497));
    settle();
    auto* closeButton = window.findChild<QToolButton*>(QStringLiteral("close_button"));
    ASSERT_NE(closeButton, nullptr);
    EXPECT_FALSE(closeButton->icon().isNull());
    // The test expects this click alone to hide the window, so it never calls close itself.
    closeButton->click();
    settle();
    EXPECT_FALSE(window.isVisible());
}

TEST(LauncherWindowTest, TheStyleSheetShapesTheTitleBar)
{
    MainWindow window(2, QRect(100, 100, 426, 497));
    settle();
    EXPECT_TRUE(window.styleSheet().contains(QStringLiteral("QToolButton:hover")));
    auto* title = window.findChild<QWidget*>(QStringLiteral("title_widget"));
    ASSERT_NE(title, nullptr);
    // The stylesheet must give the title bar a height of exactly 25 px.
    EXPECT_EQ(title->height(), 25);
    window.close();
}

TEST(LauncherWindowTest, ErrorsShowTheirText)
{
    const struct
    {
        int type;
        int id;
        const char* text;
    } cases[] = {
        { Worker::LauncherNetwork, 1, "网络错误：网络未连接。" },
        { Worker::LauncherNetwork, 3, "网络错误：程序可能被其他软件限制访问网络，如360等。" },
        { Worker::LauncherNetwork, 2, "网络错误：程序可能无法访问网络。" },
        { Worker::ServiceStart, 9, "系统错误：系统服务无法启动。" },
        { Worker::ServiceNetwork, 1, "网络错误：网络未连接。" },
        { Worker::ServiceNetwork, 3, "网络错误：Services可能被其他软件限制访问网络，如360等。" },
        { Worker::ServiceNetwork, 0, "网络错误：Services可能无法访问网络。" },
        { 7, 1, "" },
        { 0, 1, "" },
        { -1, 1, "" },
    };
    // Types outside the Worker's three error kinds, here 7, 0 and -1, give an empty text for any
    // id.
    for (const auto& c : cases)
        EXPECT_EQ(MainWindow::errorText(c.type, c.id), QString::fromUtf8(c.text)) << c.type << "/" << c.id;

    MainWindow window(2, QRect(100, 100, 426, 497));
    // The label is looked for straight after invokeError, with no settle, so the text must be
    // shown without waiting for the event loop.
    window.invokeError(Worker::ServiceNetwork, 3);
    bool shown = false;
    for (QLabel* label : window.findChildren<QLabel*>())
        shown = shown
            || (label->isVisible()
                && label->text()
                    == QStringLiteral("网络错误：Services可能被其他软件限制访问网络，如360等。"));
    EXPECT_TRUE(shown);
    window.close();
}

} // namespace
} // namespace window_test
