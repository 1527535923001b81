/*
 * Tests how each browser widget is matched with the browser the engine reports for it, how a
 * client tracks and closes popup browsers, and how a widget follows load reports and its
 * developer-tools window. BrowserRegistryTest::makeWidget stores widgets in the fixture's widgets_
 * list, so clearing that list destroys them and their browsers then close. A new widget is
 * pending: until the engine reports its browser, browser() is null and navigation does nothing, so
 * checks that need a browser first wait with waitUntil. Popups are made straight from a client
 * rather than from a widget.
 */
#include "support/engine_fixture.h"

#include "pageshell/pageshell_client.h"
#include "pageshell/pageshell_page.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QWebEngineView>

using namespace pageshell_test;

namespace {

// Every widget in these tests starts on this page.
const QString startPage = QStringLiteral("kivra://app/chinese.html");

// Counts every top-level developer-tools window, hidden or shown, so 0 means none exists at all.
int devToolWindows()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<ui::CefDevToolWgt*>(widget) ? 1 : 0;
    return count;
}

// The test sets the answer to IsClosing. It starts true, so popups are expected to stay open until
// the test sets it to false.
class ClosingClient : public pageshell::PageshellClient
{
public:
    bool closing = true;
    bool IsClosing() override { return closing; }
};

// Records each browser passed to SetWindowHook and keeps duplicates, so the list's size shows how
// many times the hook ran.
class HookRecordingClient : public pageshell::PageshellClient
{
public:
    QList<pageshell::BrowserRef> hooked;
    void SetWindowHook(const pageshell::BrowserRef& browser) override { hooked << browser; }
};

} // namespace

class BrowserRegistryTest : public EngineFixture
{
protected:
    // The fixture owns the widget through widgets_. The returned pointer stays valid until
    // widgets_ is cleared.
    ui::CefWgt* makeWidget()
    {
        widgets_.push_back(std::make_unique<ui::CefWgt>(startPage, &engine_));
        widgets_.back()->resize(400, 300);
        widgets_.back()->show();
        return widgets_.back().get();
    }
};

TEST_F(BrowserRegistryTest, EachWidgetTakesItsOwnBrowserInCreationOrder)
{
    const std::shared_ptr<pageshell::PageshellClient> client = engine_.GetClient();
    // A popup reported before the widgets must not take a widget's pending entry.
    pageshell::PageshellPage* popup = client->CreatePopupPage(nullptr);
    // The popup is made before any widget, so its browser gets the smallest identifier (checked
    // below).
    ASSERT_TRUE(popup);
    const pageshell::BrowserRef popupBrowser = popup->browser();
    ui::CefWgt* first = makeWidget();
    ui::CefWgt* second = makeWidget();

    // Pending: the engine has not reported them yet.
    EXPECT_FALSE(first->browser());
    // The first direct child is the widget's inner host widget. While the widget is pending, the
    // client must answer -1 and null for it.
    QWidget* pendingInner = first->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).value(0);
    ASSERT_TRUE(pendingInner);
    EXPECT_EQ(client->GetBrowserIdentifier(pendingInner), -1);
    EXPECT_FALSE(client->GetBrowser(pendingInner));
    // Without a browser, loadUrl returns false, and back, forward and refresh must return without
    // effect.
    EXPECT_FALSE(first->loadUrl(startPage));
    first->backSlot();
    first->forwardSlot();
    first->refreshSlot();

    ASSERT_TRUE(waitUntil([&] { return first->browser() && second->browser(); }));
    const QList<pageshell::BrowserRef> all = client->GetAllBrowser();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.at(0), first->browser());
    EXPECT_EQ(all.at(1), second->browser());
    // Identifiers grow in creation order. GetAllBrowser lists only the two widget browsers, not
    // the popup made before them.
    EXPECT_LT(all.at(0)->GetIdentifier(), all.at(1)->GetIdentifier());
    EXPECT_LT(popupBrowser->GetIdentifier(), all.at(0)->GetIdentifier());
    EXPECT_EQ(ui::CefWgt::fromBrowser(first->browser()), first);
    EXPECT_EQ(ui::CefWgt::fromBrowser(second->browser()), second);
    // No widget owns the popup, so fromBrowser finds none.
    EXPECT_EQ(ui::CefWgt::fromBrowser(popupBrowser), nullptr);
    QWidget* inner = pageshell::utility::getBrowserHostWidget(first->browser());
    EXPECT_EQ(client->GetBrowserIdentifier(inner), first->browser()->GetIdentifier());
    EXPECT_EQ(client->GetBrowser(first->browser()->GetIdentifier()), first->browser());
    // With a browser present, loadUrl succeeds and the reported URL follows it.
    EXPECT_TRUE(first->loadUrl(QStringLiteral("kivra://app/dialogs.html")));
    ASSERT_TRUE(
        waitUntil([&] { return first->browser()->GetURL() == QLatin1String("kivra://app/dialogs.html"); }));
    // Nothing else owns the popup's view, so the test deletes it.
    delete popup->view();
}

TEST_F(BrowserRegistryTest, ClosedBrowserStaysListedAndAReusedAddressFindsItsOwn)
{
    const std::shared_ptr<pageshell::PageshellClient> client = engine_.GetClient();
    ui::CefWgt* widget = makeWidget();
    ASSERT_TRUE(waitUntil([&] { return widget->browser() != nullptr; }));
    const pageshell::BrowserRef closed = widget->browser();
    QWidget* oldInner = pageshell::utility::getBrowserHostWidget(closed);
    // Destroying the widget closes its browser. The closed browser stays listed and can still be
    // found by its identifier, but it has no frames.
    widgets_.clear();
    ASSERT_TRUE(waitUntil([&] { return closed->IsClosed(); }));
    EXPECT_TRUE(client->GetAllBrowser().contains(closed));
    EXPECT_FALSE(closed->GetMainFrame());
    EXPECT_FALSE(closed->GetFrame(1));
    EXPECT_EQ(client->GetBrowser(closed->GetIdentifier()), closed);

    // New widgets until one's inner widget lands where the closed one's was (the allocator reuses it).
    ui::CefWgt* reused = nullptr;
    // Up to 20 new widgets are made in search of one whose inner widget sits at the old address.
    // If none does, the last widget is used, and the checks still hold without address reuse.
    for (int attempt = 0; attempt < 20 && !reused; ++attempt) {
        ui::CefWgt* fresh = makeWidget();
        QWidget* freshInner = nullptr;
        // Picks the first direct child, just as value(0) does above.
        for (QWidget* child : fresh->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            freshInner = freshInner ? freshInner : child;
        // Pending: the closed entry must not answer for the new widget.
        EXPECT_FALSE(fresh->browser());
        if (freshInner == oldInner)
            reused = fresh;
    }
    if (!reused)
        reused = widgets_.back().get();
    ASSERT_TRUE(waitUntil([&] { return reused->browser() != nullptr; }));
    // Even at a reused address, the new widget gets a new, open browser and never the closed
    // entry.
    EXPECT_NE(reused->browser(), closed);
    EXPECT_EQ(ui::CefWgt::fromBrowser(reused->browser()), reused);
    EXPECT_FALSE(reused->browser()->IsClosed());
}

TEST_F(BrowserRegistryTest, PopupsCloseOnlyWhileTheClientIsNotClosing)
{
    // This client is separate from the engine's, so its closing flag affects only this test.
    auto client = std::make_shared<ClosingClient>();
    pageshell::PageshellPage* popup = client->CreatePopupPage(nullptr);
    const pageshell::BrowserRef browser = popup->browser();
    client->AddPopupBrowser(browser);
    EXPECT_TRUE(client->HasPopupBrowsers());
    client->ClosePopupBrowsers();
    // The predicate is always false, so this just runs the event loop for 300 ms, giving any
    // queued close time to happen.
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(browser->IsClosed());

    client->closing = false;
    client->ClosePopupBrowsers();
    ASSERT_TRUE(waitUntil([&] { return browser->IsClosed(); }));
    // The test removes the closed browser itself before checking that the popup list is empty.
    client->RemovePopBrowser(browser);
    EXPECT_FALSE(client->HasPopupBrowsers());
}

TEST_F(BrowserRegistryTest, PopupsGetTheSamePerPageSetupAsWidgets)
{
    auto client = std::make_shared<HookRecordingClient>();
    pageshell::PageshellPage* popup = client->CreatePopupPage(nullptr);
    const pageshell::BrowserRef browser = popup->browser();
    // The hook arrives asynchronously. It must run exactly once for the popup.
    ASSERT_TRUE(waitUntil([&] { return client->hooked.contains(browser); }));
    EXPECT_EQ(client->hooked.size(), 1);
    delete popup->view();
}

TEST_F(BrowserRegistryTest, PopupOpensFromThePageAndClosesByItsUrl)
{
    const std::shared_ptr<pageshell::PageshellClient> client = engine_.GetClient();
    ui::CefWgt* widget = openPage(startPage);
    ASSERT_TRUE(widget);
    // The query holds a quote and a backslash. The wait compares only the part before them,
    // because the address the browser reports may encode them.
    const QString popupUrl = QStringLiteral("kivra://app/dialogs.html?it's\\n");
    pageshell::utility::OpenPopupBrowser(popupUrl, widget->browser());
    pageshell::PageshellPage* popup = nullptr;
    // Scans visible top-level web views whose page is a PageshellPage. The last match wins, and
    // the wait ends once that popup reports the expected address.
    const bool opened = waitUntil([&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* view = qobject_cast<QWebEngineView*>(window);
            if (view && view->isVisible() && qobject_cast<pageshell::PageshellPage*>(view->page()))
                popup = static_cast<pageshell::PageshellPage*>(view->page());
        }
        return popup && popup->browser()->GetURL().startsWith(QLatin1String("kivra://app/dialogs.html?it"));
    });
    ASSERT_TRUE(opened) << (popup ? popup->browser()->GetURL().toStdString() : std::string("no popup"));
    const pageshell::BrowserRef browser = popup->browser();
    EXPECT_TRUE(browser->IsPopup());
    // A popup opened from the page is not among GetAllBrowser's browsers. It has to be added with
    // AddPopupBrowser before ClosePopBrowser can find it.
    EXPECT_FALSE(client->GetAllBrowser().contains(browser));
    client->AddPopupBrowser(browser);
    // An address that matches no popup leaves the list unchanged.
    client->ClosePopBrowser(QStringLiteral("kivra://app/other.html"));
    EXPECT_TRUE(client->HasPopupBrowsers());
    // Matching by address removes the popup from the list at once. The browser itself closes
    // later.
    client->ClosePopBrowser(browser->GetURL());
    EXPECT_FALSE(client->HasPopupBrowsers());
    ASSERT_TRUE(waitUntil([&] { return browser->IsClosed(); }));
}

class BrowserWidgetTest : public EngineFixture
{
};

TEST_F(BrowserWidgetTest, FollowsOnlyItsOwnBrowsersLoadReports)
{
    // The label is handed to the widget by setLoadingWidget. It stays hidden until a report for
    // the widget's own browser arrives.
    auto* loading = new QLabel(QStringLiteral("loading"));
    ui::CefWgt* widget = openPage(startPage);
    ASSERT_TRUE(widget);
    widget->setLoadingWidget(loading);
    EXPECT_FALSE(loading->isVisible());
    QSignalSpy reports(widget, &ui::CefWgt::loadStateChangedSignal);
    const std::shared_ptr<pageshell::PageshellClient> client = engine_.GetClient();
    const int own = widget->browser()->GetIdentifier();

    // No browser of this widget has identifier own + 100. The 100 ms spin gives a misrouted report
    // time to show up.
    emit client->LoadStateChangedSignal(own + 100, true, true, true);
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_FALSE(loading->isVisible());

    // Reports are handled synchronously, so the count is checked right after emit. The widget
    // re-emits the report's three flags, and the loading label is shown while the first flag is
    // true.
    emit client->LoadStateChangedSignal(own, true, true, false);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.at(0), (QList<QVariant> { true, true, false }));
    EXPECT_TRUE(loading->isVisible());

    // A report whose first flag is false hides the label again.
    emit client->LoadStateChangedSignal(own, false, false, true);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_FALSE(loading->isVisible());
    // The view fills the widget.
    EXPECT_EQ(widget->browser()->page()->view()->size(), widget->size());
}

TEST_F(BrowserWidgetTest, DeveloperToolsWindowIsMadeOnceAndFollowsTheWidget)
{
    // This widget is never shown or waited on, so it has no browser when the request comes.
    auto early = std::make_unique<ui::CefWgt>(startPage, &engine_);
    // Before the browser exists there is nothing to inspect: the request does nothing.
    early->setDevViewerVisible(true);
    EXPECT_EQ(devToolWindows(), 0);
    EXPECT_FALSE(early->devToolVisible());
    early.reset();

    ui::CefWgt* widget = openPage(startPage);
    ASSERT_TRUE(widget);
    // Asking twice still makes only one window.
    widget->showDevToolWindow();
    widget->showDevToolWindow();
    ASSERT_TRUE(waitUntil([&] { return widget->devToolVisible(); }));
    EXPECT_EQ(devToolWindows(), 1);

    // Hiding the widget hides its tools window with it.
    widget->hide();
    EXPECT_FALSE(widget->devToolVisible());
    widget->show();
    // Opening the tools through the utility reuses the widget's window, so the count stays at 1.
    pageshell::utility::OpenDevtoolsBrowser(widget->browser(), engine_.GetClient());
    ASSERT_TRUE(waitUntil([&] { return widget->devToolVisible(); }));
    EXPECT_EQ(devToolWindows(), 1);

    // Destroying the widgets destroys the tools window at once, with no wait.
    widgets_.clear();
    EXPECT_EQ(devToolWindows(), 0);
}
