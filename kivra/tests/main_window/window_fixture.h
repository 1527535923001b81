#pragma once

#include <testsupport/fake_agent.h>
#include <toolbox/utility_structs/window_info.h>

#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class QWebEnginePage;
class QWidget;

namespace kivra {
class MainWindowSet;
}
namespace ui {
class AppMainWindow;
class CefWgt;
} // namespace ui

namespace window_test {

constexpr int kProfileId = 5;
// The page of tests/data every window of these tests shows.
extern const char kPageUrl[];

// The main program's engine on a fake agent that serves the pages of tests/data, stores what it is
// told and answers every other request with success; the main window is opened by the test, with the
// program's own wiring (kivra::MainWindowSet), once it has scripted the agent's stored state.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The geometry the agent has stored for the profile; before openMainWindow.
    void storeWindowInfo(const toolbox::utility_structs::WindowInfo& info);
    // The profile's enabled printers: one, connected or not.
    void storeEnabledPrinter(bool connected);
    // Opens the main window on kPageUrl and waits until the page has loaded; null when it did not.
    ui::AppMainWindow* openMainWindow();
    std::vector<testsupport::FakeAgent::Request> requests(const QString& method) const;

    testsupport::FakeAgent agent_;
    std::unique_ptr<kivra::MainWindowSet> windows_;
};

QWebEnginePage* pageOf(const ui::CefWgt* view);
// Waits until the view shows the address and has finished loading.
bool waitForPage(const ui::CefWgt* view, const QString& url, int timeoutMs = 20000);
// A left click that arrives the way the window system delivers it, so that modal windows block it.
void clickThroughWindowSystem(QWidget* target);
// Where the X server has the window, as xwininfo reports it (null when it cannot tell). With a window
// manager, a state change is complete only once Qt's geometry and the server's agree.
QRect serverGeometry(const QWidget* window);
// Qt and the X server both have the window at the rectangle.
bool settledAt(const QWidget* window, const QRect& rect);
// The centre of the widget in its window's coordinates.
QPoint centreInWindow(const QWidget* target);

} // namespace window_test
