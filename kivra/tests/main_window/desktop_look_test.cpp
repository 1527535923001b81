// What a merchant sees of the main window on an X desktop without a compositing manager: a bare X
// server, and icewm (a window manager that composes nothing). The window keeps a one-pixel edge where a
// shadow would show black, its title-bar buttons are drawings with tooltips, its helper window stays out
// of the task bar, every window carries the programs' icon, and a compositing manager that starts gets
// the shadow back. The test takes screenshots from the X server and keeps them in the build folder
// (screenshots/).
#include "main_window/desktop_look.h"
#include "main_window/window_fixture.h"
#include "main_window/x_client.h"

#include "kivra/kivra_main.h"
#include "ui/app_main_window.h"
#include "ui/js_cef_dlg.h"
#include "ui/js_cef_dlg_manger.h"
#include "ui/settings_dlg.h"
#include "ui/system_tray.h"

#include <testsupport/page_wait.h>
#include <toolbox/utility_structs/profile_info.h>
#include <winframe/title_bar_button.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QMargins>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSystemTrayIcon>

namespace window_test {
namespace {

using testsupport::waitUntil;

bool nearlyBlack(QRgb pixel)
{
    return qRed(pixel) < 24 && qGreen(pixel) < 24 && qBlue(pixel) < 24;
}

// The widget as the X server shows it.
QImage screenshot(const QWidget* widget)
{
    const QRect area(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void keep(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral(KIVRA_SCREENSHOT_DIR));
    image.save(QStringLiteral(KIVRA_SCREENSHOT_DIR "/%1-%2.png").arg(QLatin1String(desktopName), name));
}

QSet<QRgb> coloursOf(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    }
    return colours;
}

int lightness(QRgb pixel)
{
    return qGray(pixel);
}

class DesktopLookTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        toolbox::utility_structs::ProfileInfo profile;
        profile.id = kProfileId;
        profile.username = QStringLiteral("甲");
        profile.restaurantNames = QStringList { QStringLiteral("面馆") };
        agent_.setReply(QStringLiteral("getProfile"), true, { profile.toJson() });
        toolbox::utility_structs::WindowInfo info;
        info.x = 100;
        info.y = 80;
        info.width = 1040;
        info.height = 700;
        storeWindowInfo(info);
    }

    winframe::TitleBarButton* button(ui::AppMainWindow* window, const QString& toolTip) const
    {
        for (auto* candidate : window->findChildren<winframe::TitleBarButton*>()) {
            if (candidate->toolTip() == toolTip)
                return candidate;
        }
        return nullptr;
    }
};

// One name per desktop: both test programs register their cases with CTest.
#ifdef KIVRA_BARE_X
using BareXLook = DesktopLookTest;
#define DESKTOP_LOOK BareXLook
#else
using IceWmLook = DesktopLookTest;
#define DESKTOP_LOOK IceWmLook
#endif

} // namespace

TEST_F(DESKTOP_LOOK, NoShadowMarginWithoutACompositorAndOneWhenOneStarts)
{
    ui::AppMainWindow* window = openMainWindow();
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible() && settledAt(window, window->geometry()); }));
    waitUntil([] { return false; }, 500);

    EXPECT_EQ(window->layout()->contentsMargins(), QMargins(1, 1, 1, 1));
    const QImage shot = screenshot(window);
    keep(shot, QStringLiteral("main-window"));
    // The ring where the 7-pixel shadow would be: nothing of it black, its outer line the edge colour.
    int black = 0;
    for (int depth = 0; depth < 7; ++depth) {
        for (int x = depth; x < shot.width() - depth; x += 3) {
            black
                += nearlyBlack(shot.pixel(x, depth)) + nearlyBlack(shot.pixel(x, shot.height() - 1 - depth));
        }
        for (int y = depth; y < shot.height() - depth; y += 3) {
            black += nearlyBlack(shot.pixel(depth, y)) + nearlyBlack(shot.pixel(shot.width() - 1 - depth, y));
        }
    }
    EXPECT_EQ(black, 0) << "black pixels along the window's edge";
    EXPECT_EQ(shot.pixel(0, shot.height() / 2), qRgb(60, 70, 80));

    // A compositing manager starts: the shadow's margins come back; it ends: one pixel again.
    XClient x;
    x.takeCompositorSelection();
    EXPECT_TRUE(waitUntil([&] { return window->layout()->contentsMargins() == QMargins(7, 7, 7, 7); }, 5000));
    x.dropCompositorSelection();
    EXPECT_TRUE(waitUntil([&] { return window->layout()->contentsMargins() == QMargins(1, 1, 1, 1); }, 5000));
}

TEST_F(DESKTOP_LOOK, TitleBarButtonsAreDistinctDrawingsWithTooltips)
{
    ui::AppMainWindow* window = openMainWindow();
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible() && settledAt(window, window->geometry()); }));
    waitUntil([] { return false; }, 500);

    QList<QImage> drawings;
    for (const QString& toolTip : { QStringLiteral("菜单"), QStringLiteral("最小化"),
             QStringLiteral("最大化"), QStringLiteral("关闭") }) {
        winframe::TitleBarButton* found = button(window, toolTip);
        ASSERT_NE(found, nullptr) << toolTip.toStdString();
        const QImage shot = screenshot(found);
        keep(shot, QStringLiteral("button-") + found->iconBase().section(QLatin1Char('/'), -1));
        const QSet<QRgb> colours = coloursOf(shot);
        int darkest = 255;
        int lightest = 0;
        for (QRgb colour : colours) {
            darkest = qMin(darkest, lightness(colour));
            lightest = qMax(lightest, lightness(colour));
        }
        EXPECT_GE(colours.size(), 4) << toolTip.toStdString() << ": a drawing, not a filled square";
        EXPECT_GE(lightest - darkest, 80) << toolTip.toStdString() << ": the glyph stands out";
        drawings.append(shot);
    }
    for (int i = 0; i < drawings.size(); ++i) {
        for (int j = i + 1; j < drawings.size(); ++j)
            EXPECT_NE(drawings[i], drawings[j]) << "buttons " << i << " and " << j << " look alike";
    }

    winframe::TitleBarButton* max = button(window, QStringLiteral("最大化"));
    ASSERT_NE(max, nullptr);
    max->click();
    EXPECT_TRUE(waitUntil([&] { return window->isMaximized(); }));
    EXPECT_EQ(max->toolTip(), QStringLiteral("还原"));
    max->click();
    EXPECT_TRUE(waitUntil([&] { return !window->isMaximized(); }));
    EXPECT_EQ(max->toolTip(), QStringLiteral("最大化"));

    EXPECT_EQ(window->tray()->trayIcon()->toolTip(), QStringLiteral("青禾桌商家版 - 甲（面馆）"));
}

TEST_F(DESKTOP_LOOK, OnlyTitledWindowsReachTheTaskBar)
{
    ui::AppMainWindow* window = openMainWindow();
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible() && settledAt(window, window->geometry()); }));
    waitUntil([] { return false; }, 500);

    XClient x;
    QList<QWidget*> helpers;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget != window && (widget->windowFlags() & Qt::Tool) == Qt::Tool)
            helpers.append(widget);
    }
    ASSERT_FALSE(helpers.isEmpty()) << "the page's helper window";
    for (QWidget* helper : helpers)
        EXPECT_TRUE(x.skipsTaskbar(static_cast<xcb_window_t>(helper->winId())))
            << helper->metaObject()->className();
    EXPECT_FALSE(x.skipsTaskbar(static_cast<xcb_window_t>(window->winId())));

    // With a window manager, what its task bar lists: every managed window not left out has a title.
    const QVector<uint32_t> managed = x.cardinals(x.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
    int inTaskbar = 0;
    for (uint32_t client : managed) {
        if (x.skipsTaskbar(client))
            continue;
        ++inTaskbar;
        EXPECT_FALSE(x.text(client, "_NET_WM_NAME").isEmpty()) << "window " << client << " has no title";
    }
    if (!managed.isEmpty()) {
        EXPECT_EQ(inTaskbar, 1) << "the main window alone";
    }
}

// The task bar and the window switcher show a window's _NET_WM_ICON, and the window manager's placeholder
// where it has none: the main window and the dialogs carry the programs' icon.
TEST_F(DESKTOP_LOOK, EveryWindowCarriesTheProgramsIcon)
{
    ui::AppMainWindow* window = openMainWindow();
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible() && settledAt(window, window->geometry()); }));
    const QImage programs
        = QImage(QStringLiteral(":applicationIcon/kivra_app.ico")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(programs.isNull());
    XClient x;
    const auto carriesIcon = [&](const QWidget* shown) {
        return waitUntil([&] { return x.icon(static_cast<xcb_window_t>(shown->winId())) == programs; }, 5000);
    };
    EXPECT_TRUE(carriesIcon(window)) << "the main window";
    // With a window manager, its task bar shows the icon beside the window's title.
    waitUntil([] { return false; }, 500);
    keep(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("window-icon"));

    JsCefWindowInfo info;
    info.title = QStringLiteral("dialog");
    info.fixSize.width = 600;
    info.fixSize.height = 400;
    ASSERT_TRUE(ui::JsCefDlgManger::instance()->showCefDialog(QString::fromLatin1(kPageUrl), info));
    ui::JsCefDlg* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            dialog = qobject_cast<ui::JsCefDlg*>(widget);
            if (dialog != nullptr && dialog->isVisible())
                return true;
        }
        return false;
    }));
    EXPECT_TRUE(carriesIcon(dialog)) << "a page's web dialog";

    QPushButton* settings = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("设置"))
            settings = button;
    }
    ASSERT_NE(settings, nullptr);
    settings->click();
    ASSERT_NE(window->settingsDlg(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return window->settingsDlg()->isVisible(); }));
    EXPECT_TRUE(carriesIcon(window->settingsDlg())) << "the settings dialog";
}

#ifndef KIVRA_BARE_X
// Every image of the program is a drawing: more than one colour, with parts transparent or of
// another colour than the rest.
TEST(ProgramImages, NoneIsASingleColour)
{
    int images = 0;
    QDirIterator it(QStringLiteral(":/applicationIcon"), QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QLatin1String(".png")) && !path.endsWith(QLatin1String(".ico")))
            continue;
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
        }
        EXPECT_GE(colours.size(), 3) << path.toStdString();
        ++images;
    }
    EXPECT_GE(images, 30);
}
#endif

} // namespace window_test
