/*
 * Sets up each window test with a fake page agent started for kProfileId that answers any
 * unscripted request with success, scripted defaults for the stored window geometry and for one
 * disconnected enabled printer, and then the engine. TearDown undoes these steps in reverse. A
 * test scripts the agent through storeWindowInfo and storeEnabledPrinter before it calls
 * openMainWindow, which builds the program's window set and waits for its page to load. The free
 * helpers poll page state through testsupport::waitUntil, read the X server's view of a window
 * with xwininfo, and click through the native window handle.
 */
#include "main_window/window_fixture.h"

#include "app_global/app_global.h"
#include "cefclient/cef_initializer.h"
#include "kivra/kivra_main.h"
#include "ui/app_main_window.h"

#include "support/page_agent.h"

#include <pageshell/cef_wgt.h>
#include <testsupport/page_wait.h>
#include <toolbox/utility_structs/printer_info.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QWebEnginePage>
#include <QWindow>

namespace window_test {

const char kPageUrl[] = "kivra://dist/index.html";

void WindowTest::SetUp()
{
    ASSERT_TRUE(kivra_test::startPageAgent(agent_, kProfileId));
    // The default responder echoes the request's JSON id back with success and a single true
    // result, so any method not scripted here still gets a reply the caller can match to its
    // request.
    agent_.setDefaultResponder([](const testsupport::FakeAgent::Request& request) {
        const QString id = QJsonDocument::fromJson(QByteArray::fromStdString(request.text))
                               .object()
                               .value(QStringLiteral("id"))
                               .toString();
        return testsupport::FakeAgent::replyText(id, true, { true });
    });
    // Agent calls that the engine's start-up makes get the defaults of a failed call.
    for (const char* method : { "getDir", "getUserAgent", "getUserConfig" })
        agent_.setAnswer(QString::fromLatin1(method), std::string());
    // These defaults are set before the engine starts, so a test that never calls these helpers
    // still finds an empty window info and a disconnected printer.
    storeWindowInfo(toolbox::utility_structs::WindowInfo());
    storeEnabledPrinter(false);

    ASSERT_TRUE(kivra_test::startEngine());
}

void WindowTest::TearDown()
{
    // The window set is destroyed and the remaining page windows are deleted first, then 200 ms
    // pass with a predicate that is never true, and only then is the engine shut down.
    windows_.reset();
    kivra::deleteRemainingPageWindows();
    testsupport::waitUntil([] { return false; }, 200);
    app_global::cefInitializer()->Shutdown();
}

void WindowTest::storeWindowInfo(const toolbox::utility_structs::WindowInfo& info)
{
    agent_.setReply(QStringLiteral("getWindowInfo"), true, { info.toJson() });
}

void WindowTest::storeEnabledPrinter(bool connected)
{
    toolbox::utility_structs::PrinterInfo printer;
    printer.setID(1);
    printer.setEnable(true);
    printer.setName(QStringLiteral("kitchen"));
    printer.setConnected(connected);
    agent_.setReply(QStringLiteral("getEnabledPrinterList"), true, { printer.toJson() });
}

ui::AppMainWindow* WindowTest::openMainWindow()
{
    windows_ = std::make_unique<kivra::MainWindowSet>();
    windows_->open(QString::fromLatin1(kPageUrl));
    ui::AppMainWindow* window = windows_->window();
    // Null when the page did not reach kPageUrl with readyState complete within waitForPage's
    // default of 20 s.
    if (!waitForPage(window->pageView(), QString::fromLatin1(kPageUrl)))
        return nullptr;
    return window;
}

std::vector<testsupport::FakeAgent::Request> WindowTest::requests(const QString& method) const
{
    return agent_.requests(method);
}

QWebEnginePage* pageOf(const ui::CefWgt* view)
{
    return view != nullptr && view->browser() ? view->browser()->page() : nullptr;
}

bool waitForPage(const ui::CefWgt* view, const QString& url, int timeoutMs)
{
    return testsupport::waitUntil(
        [view, url] {
            QWebEnginePage* page = pageOf(view);
            // All four must hold: a page exists, its URL equals the target, the browser is not
            // loading, and the document reports readyState complete. Each poll gives the script
            // call 2 s.
            return page != nullptr && page->url() == QUrl(url) && !view->browser()->IsLoading()
                && testsupport::runJs(page, QStringLiteral("document.readyState"), 2000).toString()
                == QLatin1String("complete");
        },
        timeoutMs);
}

QRect serverGeometry(const QWidget* window)
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"), { QStringLiteral("-id"), QString::number(window->winId()) });
    // A failed start, a run longer than 5 s or a non-zero exit all give a null QRect, which
    // settledAt never matches against a non-null rectangle.
    if (!info.waitForFinished(5000) || info.exitCode() != 0)
        return QRect();
    const QString text = QString::fromLocal8Bit(info.readAllStandardOutput());
    const auto field = [&text](const char* name) {
        // Reads the integer after a label, so "Width: 800" gives 800. A missing label captures
        // nothing, and toInt then gives 0.
        const QRegularExpression pattern(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
        return pattern.match(text).captured(1).toInt();
    };
    return QRect(
        field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

bool settledAt(const QWidget* window, const QRect& rect)
{
    return window->geometry() == rect && serverGeometry(window) == rect;
}

QPoint centreInWindow(const QWidget* target)
{
    return target->mapTo(target->window(), target->rect().center());
}

void clickThroughWindowSystem(QWidget* target)
{
    QWindow* window = target->window()->windowHandle();
    // Without a native window there is nothing to click through; the assertion returns from this
    // function.
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreInWindow(target));
    // The 100 ms wait lets the click and what it triggers happen before the caller checks the
    // result.
    testsupport::waitUntil([] { return false; }, 100);
}

} // namespace window_test
