/*
 * Tests the launcher's engine hooks. The context-menu handler empties page menus outside debug
 * mode and extends them inside it; menus over fields are tested apart. A certificate error is
 * refused and leaves its marker file. A server asking for a login gets no credentials. The
 * navigation guard allows only a fixed list of schemes. Debug mode is a marker file, so TearDown
 * removes it and no later test inherits debug mode.
 */
#include "cef/client.h"
#include "cef/marker_files.h"
#include "cef/navigation_guard.h"
#include "ui/main_window.h"

#include <pageshell/cef_wgt.h>

#include <loopback_http_server.h>

#include <support/window_events.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QWebEngineCertificateError>

#include <vector>

namespace window_test {
namespace {

using kivra_launcher::cef_namespace::Client;
using kivra_launcher::cef_namespace::ContextMenuHandler;
using kivra_launcher::cef_namespace::NavigationGuard;

// The engine's standard menu over a page or a field, as far as the launcher edits it.
pageshell::MenuModel engineMenu()
{
    // The items the engine offers, plus a separator, so the tests can check what the handler
    // keeps, removes and adds.
    pageshell::MenuModel model;
    model.AddItem(pageshell::MENU_ID_BACK, QStringLiteral("Back"));
    model.AddItem(pageshell::MENU_ID_COPY, QStringLiteral("Copy"));
    model.AddItem(pageshell::MENU_ID_FIND, QStringLiteral("Find"));
    model.AddItem(pageshell::MENU_ID_PRINT, QStringLiteral("Print"));
    model.AddSeparator();
    model.AddItem(pageshell::MENU_ID_VIEW_SOURCE, QStringLiteral("View source"));
    return model;
}

// Separators appear here under the id the model gives them; the expected lists show -1 at that
// spot.
std::vector<int> idsOf(const pageshell::MenuModel& model)
{
    std::vector<int> ids;
    for (int i = 0; i < model.GetCount(); ++i)
        ids.push_back(model.GetCommandIdAt(i));
    return ids;
}

class EngineHooksTest : public ::testing::Test
{
protected:
    void TearDown() override { kivra_launcher::removeDebugTag(); }
};

TEST_F(EngineHooksTest, ThePageMenuIsEmptyOutsideDebugModeAndFullInIt)
{
    // The menu test needs a real browser, so it waits up to 20 s for one that has finished
    // loading.
    ui::MainWindow window(2, QRect(100, 100, 426, 497));
    auto* view = window.findChild<ui::CefWgt*>();
    ASSERT_TRUE(waitUntil([view] { return view->browser() && !view->browser()->IsLoading(); }, 20000));
    ContextMenuHandler handler;
    pageshell::ContextMenuParams page;
    page.typeFlags = pageshell::CM_TYPEFLAG_PAGE;

    // Outside debug mode, every item is removed.
    kivra_launcher::removeDebugTag();
    pageshell::MenuModel plain = engineMenu();
    handler.OnBeforeContextMenu(view->browser(), page, plain);
    EXPECT_EQ(plain.GetCount(), 0);

    // In debug mode the engine's items stay in order, and one extra enabled item is added at index
    // 6; item 104 stays but is disabled.
    ASSERT_TRUE(kivra_launcher::createDebugTag());
    pageshell::MenuModel debug = engineMenu();
    handler.OnBeforeContextMenu(view->browser(), page, debug);
    EXPECT_EQ(idsOf(debug), (std::vector<int> { 100, 101, 102, 104, -1, 103, 26501 }));
    EXPECT_EQ(debug.GetLabelAt(6), QStringLiteral("开发者工具(&D)"));
    EXPECT_TRUE(debug.IsEnabled(26501));
    EXPECT_FALSE(debug.IsEnabled(104));
    window.close();
}

TEST_F(EngineHooksTest, MenusOverFieldsKeepTheEngineItemsButFindPrintAndSource)
{
    ContextMenuHandler handler;
    pageshell::ContextMenuParams field;
    field.typeFlags = pageshell::CM_TYPEFLAG_PAGE | pageshell::CM_TYPEFLAG_EDITABLE;
    pageshell::MenuModel model = engineMenu();
    // The field case runs with no browser at all.
    handler.OnBeforeContextMenu(nullptr, field, model);
    EXPECT_EQ(idsOf(model), (std::vector<int> { 100, 113 }));
    // True for print and view source means the handler takes those commands itself. False for copy
    // leaves it to the engine.
    EXPECT_TRUE(handler.OnContextMenuCommand(nullptr, field, pageshell::MENU_ID_PRINT));
    EXPECT_TRUE(handler.OnContextMenuCommand(nullptr, field, pageshell::MENU_ID_VIEW_SOURCE));
    EXPECT_FALSE(handler.OnContextMenuCommand(nullptr, field, pageshell::MENU_ID_COPY));
}

TEST_F(EngineHooksTest, CertificateErrorsAreRefusedAndLeaveTheirMarker)
{
    // The marker is removed first, so its presence afterwards can only come from this refusal.
    QFile::remove(QStringLiteral("ignore_certicifate_error_tag"));
    Client client;
    const QWebEngineCertificateError error(QWebEngineCertificateError::CertificateAuthorityInvalid,
        QUrl(QStringLiteral("https://127.0.0.1/")), true, QString());
    // False means the error is not let through.
    EXPECT_FALSE(client.OnCertificateError(nullptr, error));
    EXPECT_TRUE(QFile::exists(QStringLiteral("ignore_certicifate_error_tag")));
    // Only the marker name written by the hook appears; no file is made under the other spelling.
    EXPECT_FALSE(QFile::exists(QStringLiteral("ignore_certificate_error_tag")));
}

TEST_F(EngineHooksTest, AServerAskingForALoginGetsNoCredentials)
{
    // Removed first, so the test can wait for this run's marker below.
    QFile::remove(QStringLiteral("ignore_certicifate_tag"));
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    LoopbackHttpServer::Response challenge;
    // A 401 with a Basic challenge makes the engine ask the launcher for credentials.
    challenge.status = 401;
    challenge.body = "login first";
    challenge.headers = { { "WWW-Authenticate", "Basic realm=\"kivra\"" } };
    server.setResponse("/secret", challenge);

    ui::MainWindow window(2, QRect(100, 100, 426, 497));
    auto* view = window.findChild<ui::CefWgt*>();
    // Once the launcher page is in: a navigation before would be cut short by the window's own.
    ASSERT_TRUE(waitUntil(
        [view] {
            return view->browser() && view->browser()->GetURL().startsWith(QStringLiteral("kivra://dist"))
                && !view->browser()->IsLoading();
        },
        20000));
    view->browser()->GetMainFrame()->LoadURL(server.url(QStringLiteral("/secret")));
    // The test waits for this marker file; on failure it prints the address the browser reached.
    EXPECT_TRUE(waitUntil([] { return QFile::exists(QStringLiteral("ignore_certicifate_tag")); }, 20000))
        << view->browser()->GetURL().toStdString();
    // The extra 500 ms leaves room for a repeated request carrying credentials.
    runEvents(500);
    const auto requests = server.requests();
    // At least one request must have arrived, or the header check below would prove nothing.
    EXPECT_FALSE(requests.empty());
    for (const auto& request : requests)
        EXPECT_FALSE(request.headers.contains("authorization"));
    window.close();
}

TEST_F(EngineHooksTest, OnlyWebSchemesMayBeRequested)
{
    // The uppercase HTTPS case checks that scheme matching ignores case. The empty scheme is
    // refused.
    const struct
    {
        const char* scheme;
        bool allowed;
    } cases[] = {
        { "kivra", true },
        { "http", true },
        { "https", true },
        { "about", true },
        { "blob", true },
        { "data", true },
        { "HTTPS", true },
        { "file", false },
        { "ftp", false },
        { "javascript", false },
        { "mailto", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NavigationGuard::isAllowedScheme(QString::fromLatin1(c.scheme)), c.allowed) << c.scheme;
}

} // namespace
} // namespace window_test
