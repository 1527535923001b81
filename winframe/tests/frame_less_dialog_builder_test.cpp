/*
 * Tests FrameLessDialogBuilder and the dialog's default style by counting what lands in each named
 * area widget: title_widget, menu_widget, status_widget and main_widget. The first test chains
 * every builder call, then clicks the last title button, the one connected clicked() to close(),
 * and expects the dialog hidden. The second applies the default style to every area and checks
 * three title buttons, the second of which maximises and the third closes.
 */
#include "winframe/frame_less_dialog_builder.h"

#include "support/gui_application.h"
#include "support/window_events.h"

#include <QLabel>
#include <QLayout>
#include <QToolButton>

#include <gtest/gtest.h>

using winframe::FrameLessDialog;
using winframe::FrameLessDialogBuilder;

namespace {

QList<QToolButton*> buttonsIn(const QWidget* area)
{
    // Direct children only, so buttons nested deeper in an area are not counted.
    return area->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
}

TEST(FrameLessDialogBuilderTest, PutsEachButtonIntoItsAreaAndConnectsIt)
{
    ASSERT_TRUE(guiApplication());
    FrameLessDialog dialog;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    auto* page = new QLabel(QStringLiteral("page"));
    FrameLessDialogBuilder builder(&dialog);
    builder.addLogo(pixmap, nullptr, nullptr)
        .addTitle(pixmap, nullptr, nullptr)
        .addController(pixmap, SIGNAL(clicked()), SLOT(close()))
        .addMenu(pixmap, nullptr, nullptr)
        .addStatusBar(pixmap, nullptr, nullptr)
        .addMianWiget(page, nullptr, nullptr);
    EXPECT_EQ(builder.finishBuild(), &dialog);

    const QWidget* title = dialog.findChild<QWidget*>(QStringLiteral("title_widget"));
    // Logo, title and controller each add one button to the title area.
    EXPECT_EQ(buttonsIn(title).size(), 3);
    EXPECT_EQ(buttonsIn(dialog.findChild<QWidget*>(QStringLiteral("menu_widget"))).size(), 1);
    EXPECT_EQ(buttonsIn(dialog.findChild<QWidget*>(QStringLiteral("status_widget"))).size(), 1);
    EXPECT_EQ(page->parentWidget(), dialog.findChild<QWidget*>(QStringLiteral("main_widget")));
    // The title buttons get mouse tracking from the dialog, not from the builder.
    EXPECT_TRUE(buttonsIn(title).first()->hasMouseTracking());

    dialog.show();
    ASSERT_TRUE(dialog.isVisible());
    // Children are listed in the order they were added, so last() is the controller, the only
    // button wired to close().
    buttonsIn(title).last()->click();
    EXPECT_FALSE(dialog.isVisible());
}

TEST(FrameLessDialogBuilderTest, DefaultStyleFillsEveryAreaWithWorkingWindowButtons)
{
    ASSERT_TRUE(guiApplication());
    FrameLessDialog dialog;
    dialog.applyDefaultStyle(FrameLessDialog::AllLayouts);
    const QWidget* title = dialog.findChild<QWidget*>(QStringLiteral("title_widget"));
    const QList<QToolButton*> buttons = buttonsIn(title);
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("menu_widget"))->layout()->count(), 1);
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("main_widget"))->layout()->count(), 1);
    const auto* status = dialog.findChild<QWidget*>(QStringLiteral("status_widget"))->findChild<QLabel*>();
    ASSERT_NE(status, nullptr);
    // The default status area holds a label reading "Running".
    EXPECT_EQ(status->text(), QStringLiteral("Running"));

    dialog.setGeometry(100, 100, 400, 300);
    dialog.show();
    buttons[1]->click();
    EXPECT_TRUE(dialog.windowState().testFlag(Qt::WindowMaximized));
    buttons[2]->click();
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
