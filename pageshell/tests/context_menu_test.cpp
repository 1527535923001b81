/*
 * Checks that a context-menu handler set on the engine's client sees the page's standard menu, can
 * replace it, and can take or pass on commands. NavigationMenu records the menu's type flags and
 * standard command ids, rebuilds the model as back, reload, a separator and a user item, and
 * claims only the user item. The test right-clicks the view's input widget, finds the shown QMenu
 * among the top-level widgets, and triggers actions by position, so the indices rely on the order
 * built in OnBeforeContextMenu.
 */
#include "support/engine_fixture.h"

#include "pageshell/context_menu.h"
#include "pageshell/pageshell_client.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWebEngineView>

#include <atomic>

using namespace pageshell_test;

namespace {

// Replaces a page's menu with navigation and a program item, as the programs do.
class NavigationMenu : public pageshell::ContextMenuHandler
{
public:
    // The standard ids are read before Clear, since nothing of them remains afterwards. Back is
    // enabled only when the browser can go back, so on a freshly opened page it is off.
    void OnBeforeContextMenu(const pageshell::BrowserRef& browser, const pageshell::ContextMenuParams& params,
        pageshell::MenuModel& model) override
    {
        flags = params.typeFlags;
        standardIds.clear();
        for (int i = 0; i < model.GetCount(); ++i)
            standardIds << model.GetCommandIdAt(i);
        model.Clear();
        model.AddItem(pageshell::MENU_ID_BACK, QStringLiteral("back"));
        model.AddItem(pageshell::MENU_ID_RELOAD, QStringLiteral("reload"));
        model.SetEnabled(pageshell::MENU_ID_BACK, browser->CanGoBack());
        model.AddSeparator();
        model.AddItem(pageshell::MENU_ID_USER_FIRST + 1, QStringLiteral("tools"));
    }
    bool OnContextMenuCommand(
        const pageshell::BrowserRef&, const pageshell::ContextMenuParams&, int commandId) override
    {
        commands << commandId;
        // Returning true marks the command as handled. Every other id returns false and is left to
        // the engine, which is how reload still runs in the page.
        return commandId == pageshell::MENU_ID_USER_FIRST + 1;
    }
    // The type flags of the last menu shown.
    int flags = 0;
    QList<int> standardIds;
    // Every command id received, in order.
    QList<int> commands;
};

// Returns the first visible QMenu, or null when none is shown.
QMenu* shownMenu()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
            return menu;
    }
    return nullptr;
}

} // namespace

class ContextMenuTest : public EngineFixture
{
};

TEST_F(ContextMenuTest, HandlerEditsThePagesMenuAndTakesItsOwnCommands)
{
    auto handler = std::make_shared<NavigationMenu>();
    // The handler is set before the page opens, so the page's menus go through it.
    engine_.GetClient()->SetContextMenuHandler(handler);
    ui::CefWgt* widget = openPage(QStringLiteral("kivra://app/chinese.html"));
    ASSERT_TRUE(widget);
    auto* view = qobject_cast<QWebEngineView*>(widget->browser()->page()->view());
    ASSERT_TRUE(view);
    // A QWebEngineView takes mouse input through its focus proxy, so clicks are sent there.
    QWidget* input = view->focusProxy();
    ASSERT_TRUE(input);

    QTest::mouseMove(input, QPoint(200, 200));
    QTest::mouseClick(input, Qt::RightButton, Qt::NoModifier, QPoint(200, 200));
    ASSERT_TRUE(waitUntil([] { return shownMenu() != nullptr; }));
    QMenu* menu = shownMenu();
    // A right click on plain page content yields only the page type flag.
    EXPECT_EQ(handler->flags, int(pageshell::CM_TYPEFLAG_PAGE));
    EXPECT_TRUE(handler->standardIds.contains(pageshell::MENU_ID_RELOAD));
    QStringList labels;
    for (QAction* action : menu->actions())
        labels << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(labels, (QStringList { "back", "reload", "-", "tools" }));
    EXPECT_FALSE(menu->actions().at(0)->isEnabled()) << "nothing to go back to";

    // Index 3 is the tools item, because the separator at index 2 counts as an action too.
    menu->actions().at(3)->trigger();
    EXPECT_EQ(handler->commands, QList<int> { pageshell::MENU_ID_USER_FIRST + 1 });
    menu->close();

    // An engine command the handler does not take runs in the page.
    runJs(widget->browser()->page(), QStringLiteral("window.beforeReload = true"));
    QTest::mouseClick(input, Qt::RightButton, Qt::NoModifier, QPoint(200, 200));
    ASSERT_TRUE(waitUntil([] { return shownMenu() != nullptr; }));
    // Index 1 is reload. The handler records it and returns false, so the engine reloads the page
    // and the variable disappears.
    shownMenu()->actions().at(1)->trigger();
    EXPECT_EQ(handler->commands.last(), int(pageshell::MENU_ID_RELOAD));
    ASSERT_TRUE(waitUntil([&] {
        return runJs(widget->browser()->page(), QStringLiteral("window.beforeReload === undefined"), 2000)
            .toBool();
    }));
}
