/*
 * Checks the view's context menus and key handling with real mouse and key events sent through
 * QTest to the web view's focus proxy, the widget that takes the page's input. menuAt
 * right-clicks, waits for a visible top-level QMenu, records its labels with '-' for separators
 * and records which actions are enabled in lastMenuEnabled_. It then closes the menu.
 * DevelopModeMenus turns developer mode on through the agent's getUserConfig answer before the
 * engine starts, which adds a separator and two actions to the page menu. A reload is detected by
 * a window.marker that the page had and that is gone afterwards.
 */
#include "jsapi_fixture.h"

#include <testsupport/page_wait.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <chrono>
#include <thread>

using namespace jsapi_test;
using testsupport::runJs;
using testsupport::waitUntil;

namespace {

QMenu* shownMenu()
{
    // Hidden menus are skipped, so one closed earlier is never returned.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
            return menu;
    }
    return nullptr;
}

QStringList labelsOf(QMenu* menu)
{
    QStringList labels;
    for (QAction* action : menu->actions())
        labels << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return labels;
}

class MenusAndKeys : public JsApiTest
{
protected:
    QWidget* input() const
    {
        auto* view = qobject_cast<QWebEngineView*>(page()->view());
        // The view's focus proxy is the widget that receives input; the result is null when the
        // page's view is not a QWebEngineView.
        return view ? view->focusProxy() : nullptr;
    }

    // The centre of the element, in the view's coordinates.
    QPoint centreOf(const QString& id)
    {
        const QVariantList box = runJs(page(),
            QStringLiteral("(function () { var r = document.getElementById('%1').getBoundingClientRect();"
                           " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                .arg(id))
                                     .toList();
        // A missing element makes the script throw, no two-number list comes back, and the result
        // is QPoint(), the view's top-left corner.
        return box.size() == 2 ? QPoint(box.at(0).toInt(), box.at(1).toInt()) : QPoint();
    }

    // The labels of the menu a right-click at the point opens; the menu is closed again.
    QStringList menuAt(const QPoint& point)
    {
        QWidget* target = input();
        if (!target)
            return {};
        QTest::mouseMove(target, point);
        QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, point);
        // Waits up to 15 s, because building the menu may wait on the agent, as the stalled-agent
        // test shows.
        if (!waitUntil([] { return shownMenu() != nullptr; }, 15000))
            return {};
        QMenu* menu = shownMenu();
        const QStringList labels = labelsOf(menu);
        // The list is rebuilt for each menu, in the same order as the labels; it is left as it was
        // when no menu opened.
        lastMenuEnabled_.clear();
        for (QAction* action : menu->actions())
            lastMenuEnabled_ << action->isEnabled();
        menu->close();
        return labels;
    }

    QList<bool> lastMenuEnabled_;
};

class DevelopModeMenus : public MenusAndKeys
{
protected:
    void beforeEngine() override
    {
        agent_.setReply("getUserConfig", true, { R"({"isDevelopModelEnable":true})" });
    }
};

} // namespace

TEST_F(MenusAndKeys, PagesGetTheNavigationMenu)
{
    ASSERT_TRUE(input());
    const QStringList labels = menuAt(QPoint(400, 400));
    EXPECT_EQ(labels, (QStringList { "返回(&B)", "前进(&F)", "刷新(&R)", "停止(&S)" }));
    // On a fresh page with no history, back and forward are off and stop is off as nothing loads;
    // only reload is on.
    EXPECT_EQ(lastMenuEnabled_, (QList<bool> { false, false, true, false }));
}

TEST_F(MenusAndKeys, LinksAndFieldsKeepTheEnginesMenuWithoutViewSource)
{
    ASSERT_TRUE(input());
    // On the 'other' link and the 'field' input the engine's own menu shows instead. It must not
    // be the navigation menu, must offer no view-source entry and must not end in a separator.
    for (const QString& id : { QStringLiteral("other"), QStringLiteral("field") }) {
        const QStringList labels = menuAt(centreOf(id));
        EXPECT_FALSE(labels.isEmpty()) << id.toStdString();
        EXPECT_FALSE(labels.contains("返回(&B)")) << id.toStdString();
        EXPECT_FALSE(labels.join(',').contains("source", Qt::CaseInsensitive))
            << labels.join(',').toStdString();
        if (!labels.isEmpty()) {
            EXPECT_NE(labels.last(), QStringLiteral("-"));
        }
    }
}

TEST_F(DevelopModeMenus, DeveloperModeAddsForcedReloadAndTools)
{
    ASSERT_TRUE(input());
    const QStringList labels = menuAt(QPoint(400, 400));
    EXPECT_EQ(labels,
        (QStringList {
            "返回(&B)", "前进(&F)", "刷新(&R)", "停止(&S)", "-", "强制刷新(&N)", "开发者工具(&D)" }));
    // Seven entries: the four navigation ones, a separator and the two developer actions. Index 6
    // opens the tools and is on while the tools are hidden.
    ASSERT_EQ(lastMenuEnabled_.size(), 7);
    EXPECT_TRUE(lastMenuEnabled_.at(6));
    view_->showDevToolWindow();
    ASSERT_TRUE(waitUntil([this] { return view_->devToolVisible(); }));
    menuAt(QPoint(400, 400));
    ASSERT_EQ(lastMenuEnabled_.size(), 7);
    EXPECT_FALSE(lastMenuEnabled_.at(6)) << "disabled while the tools are shown";
}

TEST_F(MenusAndKeys, F5ReloadsWhenReleased)
{
    ASSERT_TRUE(input());
    runJs(page(), QStringLiteral("window.marker = 1; true"));
    // A press alone must not reload, as the marker still being 1 after 500 ms shows; the reload
    // comes on release.
    QTest::keyPress(input(), Qt::Key_F5);
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(runJs(page(), QStringLiteral("window.marker")).toInt(), 1) << "pressing alone does nothing yet";
    QTest::keyRelease(input(), Qt::Key_F5);
    EXPECT_TRUE(waitUntil(
        [this] { return runJs(page(), QStringLiteral("window.marker === undefined"), 2000).toBool(); }));
    runJs(page(), QStringLiteral("window.marker = 2; true"));
    // A full Ctrl+F5 click reloads as well, so the marker set to 2 must vanish.
    QTest::keyClick(input(), Qt::Key_F5, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil(
        [this] { return runJs(page(), QStringLiteral("window.marker === undefined"), 2000).toBool(); }));
}

TEST_F(DevelopModeMenus, ShiftJOpensTheToolsAndTypesJ)
{
    ASSERT_TRUE(input());
    // The field is focused both by script and by a click at its centre, so the typed key reaches
    // it.
    runJs(page(), QStringLiteral("document.getElementById('field').focus(); true"));
    QTest::mouseClick(input(), Qt::LeftButton, Qt::NoModifier, centreOf(QStringLiteral("field")));
    waitUntil([] { return false; }, 300);
    // Shift+J must open the tools and still type into the field, whose value must become 'J'.
    QTest::keyClick(input(), 'J', Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([this] { return view_->devToolVisible(); }));
    EXPECT_TRUE(waitUntil([this] {
        return runJs(page(), QStringLiteral("document.getElementById('field').value"), 2000).toString()
            == "J";
    }));
}

TEST_F(MenusAndKeys, BackspaceOutsideFieldsStaysOnThePage)
{
    ASSERT_TRUE(input());
    // Blurring the active element keeps Backspace from being typed into a field; the page must
    // neither go back nor reload, so the marker and the address stay.
    runJs(page(), QStringLiteral("window.marker = 3; document.activeElement.blur(); true"));
    QTest::keyClick(input(), Qt::Key_Backspace);
    waitUntil([] { return false; }, 800);
    EXPECT_EQ(runJs(page(), QStringLiteral("window.marker")).toInt(), 3);
    EXPECT_EQ(page()->url(), QUrl("kivra://dist/index.html"));
}

TEST_F(DevelopModeMenus, AStalledAgentKeepsTheWindowLiveUntilTheMenuOpens)
{
    ASSERT_TRUE(input());
    // Each getUserConfig now waits 8 s before answering with developer mode on, and the menu is
    // built from that answer.
    agent_.setResponder("getUserConfig", [](const testsupport::FakeAgent::Request& request) {
        std::this_thread::sleep_for(std::chrono::seconds(8));
        // The reply must carry the request's id, read from the request's JSON text.
        const QString id = QJsonDocument::fromJson(QByteArray::fromStdString(request.text))
                               .object()
                               .value("id")
                               .toString();
        return testsupport::FakeAgent::replyText(id, true, { R"({"isDevelopModelEnable":true})" });
    });
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    // Ticking every 100 ms, the timer could fire about 80 times during the 8 s stall. Requiring 40
    // shows the GUI thread kept running its event loop instead of blocking on the agent.
    timer.start(100);
    QElapsedTimer clock;
    clock.start();
    const QStringList labels = menuAt(QPoint(400, 400));
    // At least 7 s elapsed shows the menu waited for the stalled answer, and seven entries show it
    // was built from that answer.
    EXPECT_GE(clock.elapsed(), 7000);
    EXPECT_GE(ticks, 40) << "the GUI thread ran its timers while the agent was asked";
    EXPECT_EQ(labels.size(), 7);
}
