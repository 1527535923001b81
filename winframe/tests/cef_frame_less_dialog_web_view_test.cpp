/*
 * Checks with a real QWebEngineView that the page view moves into the popup and back without
 * reloading its page. The view loads a one-colour HTML page, and the test waits for the load and
 * for the popup to show that colour at its centre. It then minimises and checks that the
 * screenshot in the main area shows it, restores, and closes. Finally it checks that loadStarted
 * fired only once.
 */
#include "winframe/cef_frame_less_dialog.h"

#include "support/gui_application.h"
#include "support/popup.h"
#include "support/window_events.h"

#include <QImage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

using winframe::CefFrameLessDialog;
using winframe::FrameLessDialog;

namespace {

const QColor kPageColour(0, 160, 80);

bool showsPageColour(const QPixmap& shot)
{
    return !shot.isNull() && shot.toImage().pixelColor(shot.rect().center()) == kPageColour;
}

// A real page view travels into the popup and back and keeps its page, and its screenshot shows it.
TEST(CefFrameLessDialogWebViewTest, PageViewMovesIntoThePopupAndBackWithItsPage)
{
    ASSERT_TRUE(guiApplication());
    CefFrameLessDialog dialog;
    auto* view = new QWebEngineView;
    // Moving the view between windows must not start a second load; the last check counts them.
    int loadsStarted = 0;
    bool loaded = false;
    QObject::connect(view, &QWebEngineView::loadStarted, [&] { ++loadsStarted; });
    QObject::connect(view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    view->setHtml(QStringLiteral("<html><body style=\"margin:0;background:rgb(0,160,80)\"></body></html>"));
    dialog.addWidgetToLayout(view, FrameLessDialog::MainLayout, nullptr, nullptr, Qt::Alignment(), 0);

    QWidget* popup = popupOf(dialog);
    ASSERT_NE(popup, nullptr);
    dialog.setGeometry(100, 100, 500, 400);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return popup->isVisible() && view->window() == popup; }));
    // Web content loads and renders slowly, hence timeouts of 30 and 15 seconds.
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 30000));
    EXPECT_TRUE(waitUntil([&] { return showsPageColour(popup->grab()); }, 15000));
    EXPECT_EQ(popup->geometry(), globalMainArea(dialog));

    dialog.showMinimized();
    // No wait: the view is back in the dialog and its screenshot taken by the time showMinimized
    // returns.
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(view->window(), &dialog);
    EXPECT_TRUE(showsPageColour(mainAreaOf(dialog)->pixmap(Qt::ReturnByValue)));

    dialog.showNormal();
    dialog.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return popup->isVisible() && view->window() == popup; }));
    // The popup must repaint the page after coming back, not just show an empty window.
    EXPECT_TRUE(waitUntil([&] { return showsPageColour(popup->grab()); }, 15000));

    EXPECT_TRUE(dialog.close());
    EXPECT_EQ(view->window(), &dialog);
    // A reload while moving would have fired loadStarted again.
    EXPECT_EQ(loadsStarted, 1) << "the page was never reloaded";
}

} // namespace
