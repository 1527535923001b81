// Web dialogs that pages open, in real windows under a window manager: requests from another thread,
// fixed-size dialogs, modal ones, and what closing does.
#include "main_window/window_fixture.h"

#include "kivra/kivra_main.h"
#include "ui/app_main_window.h"
#include "ui/js_cef_dlg.h"
#include "ui/js_cef_dlg_manger.h"
#include "ui/settings_dlg.h"

#include <pageshell/cef_wgt.h>
#include <testsupport/page_wait.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <thread>

namespace window_test {
namespace {

using testsupport::waitUntil;

class WebDialogTest : public WindowTest
{
protected:
    // The base setup may fail fatally; returning at once keeps the test from opening a main window
    // on a broken fixture.
    void SetUp() override
    {
        WindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // Each test starts with the main window open, so window_ is set before any test body runs.
        window_ = openMainWindow();
        ASSERT_NE(window_, nullptr);
    }

    // Asks for the dialogs from another thread, as the page calls arrive.
    static void request(const QList<QPair<QString, JsCefWindowInfo>>& dialogs)
    {
        // The list is captured by value, so the thread keeps its own copy while the caller waits
        // for it. The requests are made in list order.
        std::thread caller([dialogs] {
            for (const auto& dialog : dialogs)
                EXPECT_TRUE(ui::JsCefDlgManger::instance()->showCefDialog(dialog.first, dialog.second));
        });
        // Joining before return means every showCefDialog call has returned before the caller
        // starts looking for the dialogs.
        caller.join();
    }

    // The 600x400 fixed size and 300x200 minimum are the values the first test checks against
    // size() and minimumSize().
    static JsCefWindowInfo info(const QString& title, bool allowResize, bool isModal)
    {
        JsCefWindowInfo made;
        made.title = title;
        made.fixSize.width = 600;
        made.fixSize.height = 400;
        made.minSize.width = 300;
        made.minSize.height = 200;
        made.allowResize = allowResize;
        made.isModal = isModal;
        return made;
    }

    // The open web dialog whose title bar shows the title, once shown with its page loaded.
    static ui::JsCefDlg* dialogTitled(const QString& title)
    {
        // Stays null if waitUntil times out, so callers assert on the result before using it.
        ui::JsCefDlg* found = nullptr;
        waitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<ui::JsCefDlg*>(widget);
                auto* label = dialog != nullptr ? dialog->findChild<QLabel*>(QStringLiteral("title_widget"))
                                                : nullptr;
                // Visible alone is not enough: the native window must also be exposed, so input
                // and geometry checks reach a mapped window.
                if (label != nullptr && label->text() == title && dialog->isVisible()
                    && dialog->windowHandle() != nullptr && dialog->windowHandle()->isExposed()) {
                    found = dialog;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    static QPushButton* settingsButtonOf(QWidget* window)
    {
        // Found by its label text, not by object name; returns null when no button carries that
        // text.
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("设置"))
                return button;
        }
        return nullptr;
    }

    ui::AppMainWindow* window_ = nullptr;
};

TEST_F(WebDialogTest, TwoRequestsOpenTwoDialogsAndClosingOneDestroysItWithItsView)
{
    const QString url = QString::fromLatin1(kPageUrl);
    // Both requests go through one helper call, so they come from the same non-GUI thread, one
    // after the other.
    request({ { url, info(QStringLiteral("first"), true, false) },
        { url, info(QStringLiteral("second"), true, false) } });
    // QPointer turns null once the dialog is deleted, which is how closing is detected below.
    QPointer<ui::JsCefDlg> first = dialogTitled(QStringLiteral("first"));
    QPointer<ui::JsCefDlg> second = dialogTitled(QStringLiteral("second"));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    // The dialog has no parent, so it is a top-level window of its own beside the main window.
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("first")) << "its name in the task bar";
    EXPECT_EQ(first->size(), QSize(600, 400));
    EXPECT_EQ(first->minimumSize(), QSize(300, 200));
    ASSERT_TRUE(waitForPage(first->pageView(), url));
    ASSERT_TRUE(waitForPage(second->pageView(), url));

    // The view is tracked separately so the test can see that it is destroyed too, not only the
    // dialog.
    QPointer<ui::CefWgt> view = first->pageView();
    QTest::mouseClick(first->findChild<QToolButton*>(QStringLiteral("closebutton")), Qt::LeftButton);
    // Both pointers must become null: the dialog and its page view are destroyed, not just hidden.
    EXPECT_TRUE(waitUntil([&] { return first.isNull() && view.isNull(); }));
    EXPECT_TRUE(second && second->isVisible());

    // The same address again makes a new dialog.
    request({ { url, info(QStringLiteral("first"), true, false) } });
    QPointer<ui::JsCefDlg> again = dialogTitled(QStringLiteral("first"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(waitForPage(again->pageView(), url));
}

// window.close() in a dialog's page closes that dialog, as its close button does; an empty frame
// would stay otherwise. The other dialog and the main window stay.
TEST_F(WebDialogTest, APageThatClosesItselfClosesItsDialogAlone)
{
    const QString url = QString::fromLatin1(kPageUrl);
    request({ { url, info(QStringLiteral("closing"), true, false) },
        { url, info(QStringLiteral("staying"), true, false) } });
    QPointer<ui::JsCefDlg> closing = dialogTitled(QStringLiteral("closing"));
    QPointer<ui::JsCefDlg> staying = dialogTitled(QStringLiteral("staying"));
    ASSERT_TRUE(closing);
    ASSERT_TRUE(staying);
    ASSERT_TRUE(waitForPage(closing->pageView(), url));

    // Left to a timer, so that the script's result comes back before the page goes.
    testsupport::runJs(closing->pageView()->browser()->page(),
        QStringLiteral("setTimeout(function () { window.close(); }, 0); true"));
    // Only the dialog whose page ran window.close() has to disappear.
    EXPECT_TRUE(waitUntil([&] { return closing.isNull(); }));
    EXPECT_TRUE(staying && staying->isVisible());
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(WebDialogTest, FixedSizeDialogIgnoresEdgesMaxButtonAndTitleDoubleClick)
{
    const QString url = QString::fromLatin1(kPageUrl);
    request({ { url, info(QStringLiteral("fixed"), false, false) },
        { url, info(QStringLiteral("free"), true, false) } });
    ui::JsCefDlg* fixed = dialogTitled(QStringLiteral("fixed"));
    ui::JsCefDlg* free = dialogTitled(QStringLiteral("free"));
    ASSERT_NE(fixed, nullptr);
    ASSERT_NE(free, nullptr);

    // changes says whether the dialog should react to resizing and maximising: false for the fixed
    // dialog, true for the free one.
    struct Case
    {
        ui::JsCefDlg* dialog;
        bool changes;
    };
    for (const Case& c : { Case { fixed, false }, Case { free, true } }) {
        SCOPED_TRACE(c.changes ? "resizable" : "fixed");
        ui::JsCefDlg* dialog = c.dialog;
        // The fixed dialog goes to (140, 100) and the free one to (100, 100); the window manager
        // applies the move later, so the position is polled.
        dialog->move(100 + (c.changes ? 0 : 40), 100);
        ASSERT_TRUE(waitUntil([&] { return dialog->pos() == QPoint(100 + (c.changes ? 0 : 40), 100); }));
        const QRect before = dialog->geometry();
        // Waiting for the geometry to settle gives a stable baseline for every later comparison.
        ASSERT_TRUE(waitUntil([&] { return settledAt(dialog, before); }));
        // A maximised dialog is expected to fill the primary screen's available area.
        const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
        QWindow* handle = dialog->windowHandle();

        // Drag the right edge 80 px outwards.
        const QPoint edge(dialog->width() - 3, dialog->height() / 2);
        QTest::mouseMove(handle, edge);
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, edge);
        // Four 20 px steps with a 30 ms pause each (a never-true predicate makes waitUntil run for
        // its whole timeout) add up to the 80 px drag.
        for (int step = 1; step <= 4; ++step) {
            QTest::mouseMove(handle, edge + QPoint(20 * step, 0));
            waitUntil([] { return false; }, 30);
        }
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, edge + QPoint(80, 0));
        if (c.changes) {
            // The edge follows the pointer (give or take the grip's few pixels).
            EXPECT_TRUE(waitUntil([&] { return dialog->width() >= before.width() + 70; }, 5000))
                << dialog->width();
            // Restoring the starting geometry lets the double click and max-button checks compare
            // against the same rectangle.
            dialog->setGeometry(before);
            ASSERT_TRUE(waitUntil([&] { return settledAt(dialog, before); }));
        } else {
            // There is no change to wait for, so a fixed 300 ms pause gives the window a chance to
            // react before checking that it did not.
            waitUntil([] { return false; }, 300);
            EXPECT_EQ(dialog->geometry(), before);
        }

        // A resizable dialog maximises on a title double click and its max button restores it.
        auto* title = dialog->findChild<QLabel*>(QStringLiteral("title_widget"));
        // The double click lands in the middle of the title label, the dialog's title bar.
        QTest::mouseDClick(title, Qt::LeftButton, Qt::NoModifier, title->rect().center());
        if (c.changes) {
            EXPECT_TRUE(waitUntil([&] { return dialog->isMaximized() && settledAt(dialog, workArea); }));
        } else {
            waitUntil([] { return false; }, 300);
            EXPECT_FALSE(dialog->isMaximized());
            EXPECT_EQ(dialog->geometry(), before);
        }

        // For the free dialog this restores it from maximised; for the fixed one it must do
        // nothing.
        QTest::mouseClick(dialog->maxButton(), Qt::LeftButton);
        if (c.changes) {
            EXPECT_TRUE(waitUntil([&] { return !dialog->isMaximized() && settledAt(dialog, before); }));
        } else {
            waitUntil([] { return false; }, 300);
            EXPECT_FALSE(dialog->isMaximized());
            EXPECT_EQ(dialog->geometry(), before);
        }
    }
}

TEST_F(WebDialogTest, ModalDialogKeepsInputFromTheMainWindowUntilItCloses)
{
    const QString url = QString::fromLatin1(kPageUrl);
    request({ { url, info(QStringLiteral("modal"), true, true) } });
    QPointer<ui::JsCefDlg> dialog = dialogTitled(QStringLiteral("modal"));
    ASSERT_TRUE(dialog);
    // A request with isModal set yields an application-modal dialog.
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);

    // Both clicks reach the main window through the window system; while the modal dialog is open
    // neither may open the settings dialog or maximise the window.
    clickThroughWindowSystem(settingsButtonOf(window_));
    clickThroughWindowSystem(window_->findChild<QToolButton*>(QStringLiteral("maxbutton")));
    // Fixed pause so that a click which did get through would have had time to show its effect.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(window_->settingsDlg(), nullptr);
    EXPECT_FALSE(window_->isMaximized());

    QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("closebutton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    // The same click works once the modal dialog is gone, showing the earlier blocking came from
    // the dialog.
    clickThroughWindowSystem(settingsButtonOf(window_));
    ASSERT_NE(window_->settingsDlg(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return window_->settingsDlg()->isVisible(); }));
}

TEST_F(WebDialogTest, ShutdownDeletesEveryDialogWithItsPagePopup)
{
    const QString url = QString::fromLatin1(kPageUrl);
    request({ { url, info(QStringLiteral("one"), true, false) },
        { url, info(QStringLiteral("two"), true, false) } });
    QList<QPointer<ui::JsCefDlg>> dialogs { dialogTitled(QStringLiteral("one")),
        dialogTitled(QStringLiteral("two")) };
    for (const QPointer<ui::JsCefDlg>& dialog : dialogs) {
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(waitForPage(dialog->pageView(), url));
    }
    // Each dialog's page view sits in a window of its own that belongs to the dialog.
    const auto popups = [&dialogs] {
        int shown = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->parentWidget() != nullptr
                && dialogs.contains(qobject_cast<ui::JsCefDlg*>(widget->parentWidget())))
                ++shown;
        }
        return shown;
    };
    // One page window per dialog, both shown, before shutdown begins.
    ASSERT_TRUE(waitUntil([&] { return popups() == 2; }));

    // As the program ends: the main window first, then what is left.
    windows_.reset();
    kivra::deleteRemainingPageWindows();
    // The pointers are checked right after the call, with no event processing between, so each
    // dialog must already be deleted when the call returns.
    for (const QPointer<ui::JsCefDlg>& dialog : dialogs)
        EXPECT_TRUE(dialog.isNull());
    // A 300 ms pause lets queued work run while the test is still going.
    waitUntil([] { return false; }, 300);
}

} // namespace
} // namespace window_test
