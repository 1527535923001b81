/*
 * Builds and drives the program's frameless main window. The constructor makes only the tray;
 * initWindow then lays out the title bar, the status area, the page view and its menu, and
 * restores the placement the agent keeps. Afterwards the window reacts to MainWindowMsg numbers
 * through notify, to agent notices through slots such as setupDownloaded and
 * changeMainWindowToFront, and to the page's load state through loadStateChangedSlot. The close
 * button follows the merchant's stored choice between minimising and quitting. Quitting goes
 * through exitMainWindow and exitApp, and the first closeEvent sends the agent the closing calls
 * under one shared deadline.
 */
#include "ui/app_main_window.h"

#include "app_global/app_global.h"
#include "ipc_interface/closing_calls.h"
#include "ipc_interface/printer_calls.h"
#include "ipc_interface/profile_calls.h"
#include "ipc_interface/session_calls.h"
#include "ipc_interface/tone_calls.h"
#include "kivra/engine_access.h"
#include "ui/close_button_action_message_box.h"
#include "ui/resource_text.h"
#include "ui/settings_dlg.h"
#include "ui/status_button.h"
#include "ui/system_tray.h"

#include <hostos/win/window.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <winframe/title_bar_button.h>

#include <algorithm>

namespace ui {

namespace {

// Start pages of the settings dialog: the general page when the dialog is first made, the print
// page for showPrinterSettingPanel.
const char kGeneralSettingsUrl[] = "kivra://dist/index.html#/general";
const char kPrintSettingsUrl[] = "kivra://dist/index.html#/print";

// The calls of a closing window share this much time. An agent answers them in milliseconds; one that
// does not leaves the window's placement unsaved, and ends by itself once no main program runs.
constexpr int kClosingCallsMs = 3000;
// Each call gets at least this, also once the shared time is over: enough for an agent that answers.
constexpr int kShortestClosingCallMs = 250;

// How the tray names the profile: its restaurants, else its login name.
QString profileLabel(const toolbox::utility_structs::ProfileInfo& profile)
{
    // Example: user "li" with restaurants A and B gives "li（A、B）"; with no user name it gives
    // "A、B"; with no restaurants it gives the bare user name, which may itself be empty.
    if (!profile.restaurantNames.isEmpty())
        return profile.username.isEmpty() ? profile.restaurantNames.join(QStringLiteral("、"))
                                          : profile.username + QStringLiteral("（")
                + profile.restaurantNames.join(QStringLiteral("、")) + QStringLiteral("）");
    return profile.username;
}

// One icon with a gray variant that Qt draws while the action is disabled, as for back and forward
// when the page has no history.
QIcon iconWithDisabled(const QString& normal, const QString& disabled)
{
    QIcon icon(normal);
    icon.addFile(disabled, QSize(), QIcon::Disabled);
    return icon;
}

} // namespace

AppLoadingWgt::AppLoadingWgt(QWidget* parent)
    : QWidget(parent)
    , pixmap_(QStringLiteral(":applicationIcon/images/loading.png"))
{
}

// Draws the loading image 140 px from the left edge, then fills from (140, 50) to the bottom-right
// corner with light gray, painting over any part of the image below 50 px.
void AppLoadingWgt::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.drawPixmap(140, 0, pixmap_);
    painter.fillRect(QRect(QPoint(140, 50), rect().bottomRight()), QColor(240, 240, 240));
    QWidget::paintEvent(event);
}

// The tray is made in the initializer, so the flash and network methods that use tray_ find it
// from construction on, before initWindow runs.
AppMainWindow::AppMainWindow()
    : winframe::CefFrameLessDialog(nullptr)
    , tray_(new SystemTray(this))
{
    tray_->setVisible(true);
    setWindowTitle(QStringLiteral("青禾桌商家版"));
}

// Deleted ahead of the children the base class removes later; deleting a child takes it out of its
// parent's list, so it is not deleted twice.
AppMainWindow::~AppMainWindow()
{
    delete cefWgt_;
}

// Order matters here: buildStatusArea makes the indicators that refreshPrinterIndicator needs, and
// the page view must exist before buildConfigMenu, whose actions are parented to cefWgt_ and
// connected to it.
void AppMainWindow::initWindow(const QString& url)
{
    setTile(QStringLiteral("青禾桌商家版"));
    addWidgetToLayout(new QWidget(this), TitleLayout, nullptr, nullptr, Qt::AlignCenter, 1);

    buildStatusArea();

    cefWgt_ = kivra::makePageView(url, this);
    // The loading widget covers the page until loadStateChangedSlot sees loading end and removes
    // it.
    cefWgt_->setLoadingWidget(new AppLoadingWgt(cefWgt_));
    connect(cefWgt_, &CefWgt::loadStateChangedSignal, this, &AppMainWindow::loadStateChangedSlot);
    cefWgt_->setObjectName(QStringLiteral("cef_widget"));
    addWidgetToLayout(cefWgt_, MainLayout, nullptr, nullptr, Qt::Alignment(), 0);

    configButton_ = new winframe::TitleBarButton(
        QStringLiteral(":applicationIcon/images/config"), QStringLiteral("菜单"), this);
    configButton_->setPopupMode(QToolButton::InstantPopup);
    buildConfigMenu(configButton_);

    auto* settingsButton = new QPushButton(
        QIcon(QStringLiteral(":applicationIcon/images/settings.png")), QStringLiteral("设置"), this);
    // These connections name their slots by string, so renaming showConfigDlg or showConfigMenu
    // breaks them only at run time, not at compile time.
    addWidgetToLayout(
        settingsButton, TitleLayout, SIGNAL(clicked()), SLOT(showConfigDlg()), Qt::AlignRight, 0);
    addWidgetToLayout(
        configButton_, TitleLayout, SIGNAL(clicked()), SLOT(showConfigMenu()), Qt::AlignRight, 0);
    struct WindowButton
    {
        const char* icon;
        QString toolTip;
        const char* name;
        const char* slot;
    };
    // The object names are what updateMaxButtonIcon looks up ("maxbutton"); the slot strings must
    // match slots of this class.
    const WindowButton buttons[] = {
        { ":applicationIcon/images/min", QStringLiteral("最小化"), "minbutton", SLOT(showMinimized()) },
        { ":applicationIcon/images/max", QStringLiteral("最大化"), "maxbutton", SLOT(changeMaximized()) },
        { ":applicationIcon/images/close", QStringLiteral("关闭"), "closebutton",
            SLOT(closeBtnClickedSlot()) },
    };
    for (const WindowButton& button : buttons) {
        auto* toolButton
            = new winframe::TitleBarButton(QString::fromLatin1(button.icon), button.toolTip, this);
        toolButton->setObjectName(QString::fromLatin1(button.name));
        addWidgetToLayout(toolButton, TitleLayout, SIGNAL(clicked()), button.slot, Qt::AlignRight, 0);
    }

    setStyleSheet(resourceText(QStringLiteral(":applicationIcon/default.qss")));
    setLayoutAlignment(TitleLayout, Qt::AlignCenter);
    setEdgeWith(7, 7, 7, 7);
    setEdgeOpacity(0.6f);
    setAlphaEdgeColor(QColor(60, 70, 80, 150));
    setMinimumSize(minWidth_, minHeight_);
    // Caps the size at the screen the window is on at this moment; with no screen, no maximum is
    // set.
    if (QScreen* screen = this->screen()) {
        setMaximumSize(screen->size());
    }

    // The placement the agent keeps; closeEvent writes it back when the window closes.
    const toolbox::utility_structs::WindowInfo info = ipc_interface::getWindowInfo();
    setGeometry(info.x, info.y, info.width, info.height);
    if (info.maximize) {
        // Shown maximised and hidden again, a window loses that state with the window manager (it drops
        // the state of a withdrawn window); marked maximised while still hidden, the window is mapped
        // maximised by runMainWindow's show. The normal geometry above stays the one to restore.
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    refreshPrinterIndicator();
    tray_->setProfileLabel(
        profileLabel(ipc_interface::getProfile().value_or(toolbox::utility_structs::ProfileInfo())));
}

void AppMainWindow::buildStatusArea()
{
    auto* head = new QLabel(this);
    head->setObjectName(QStringLiteral("statusbar_head"));
    head->setMouseTracking(true);
    addWidgetToLayout(head, StatusLayout, nullptr, nullptr, Qt::AlignLeft | Qt::AlignBottom, 0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("app_statu_bar"));
    auto* layout = new QHBoxLayout(bar);
    const int screenWidth = screen() != nullptr ? screen()->size().width() : 0;
    // A spacing as wide as the whole screen pushes the indicators to the right end of the bar;
    // with no screen it is 0.
    layout->addSpacing(screenWidth);
    printerIndicator_ = new StatusButton(
        QStringLiteral(":applicationIcon/images/no_priter.png"), QStringLiteral("未连接"), bar);
    networkIndicator_ = new StatusButton(
        QStringLiteral(":applicationIcon/images/network_good.png"), QStringLiteral("正常"), bar);
    layout->addWidget(printerIndicator_);
    layout->addSpacing(20);
    layout->addWidget(networkIndicator_);
    layout->addSpacing(30);
    layout->setContentsMargins(1, 1, 1, 1);
    addWidgetToLayout(bar, StatusLayout, nullptr, nullptr, Qt::AlignRight, 1);
    refreshPrinterIndicator();
}

void AppMainWindow::buildConfigMenu(QToolButton* configButton)
{
    Q_UNUSED(configButton);
    configMenu_ = new QMenu(this);
    configMenu_->setObjectName(QStringLiteral("config_menu_panel"));
    // The navigation actions are children of the page view, so they are deleted along with
    // cefWgt_.
    forwardAction_ = new QAction(iconWithDisabled(QStringLiteral(":applicationIcon/images/icon_right.png"),
                                     QStringLiteral(":applicationIcon/images/icon_right_gray.png")),
        QStringLiteral("前进"), cefWgt_);
    backAction_ = new QAction(iconWithDisabled(QStringLiteral(":applicationIcon/images/icon_left.png"),
                                  QStringLiteral(":applicationIcon/images/icon_left_gray.png")),
        QStringLiteral("后退"), cefWgt_);
    auto* refreshAction
        = new QAction(iconWithDisabled(QStringLiteral(":applicationIcon/images/icon_refresh.png"),
                          QStringLiteral(":applicationIcon/images/icon_refresh_gray.png")),
            QStringLiteral("刷新"), cefWgt_);
    connect(forwardAction_, &QAction::triggered, cefWgt_, &CefWgt::forwardSlot);
    connect(backAction_, &QAction::triggered, cefWgt_, &CefWgt::backSlot);
    connect(refreshAction, &QAction::triggered, cefWgt_, &CefWgt::refreshSlot);
    configMenu_->addAction(forwardAction_);
    configMenu_->addAction(backAction_);
    configMenu_->addAction(refreshAction);
    // Exit goes through exitMainWindow, so an open settings dialog is closed before the program
    // quits.
    configMenu_->addAction(QIcon(QStringLiteral(":applicationIcon/images/icon_exit.png")),
        QStringLiteral("退出"), this, &AppMainWindow::exitMainWindow);
    // Nothing to go to until the page says so.
    forwardAction_->setEnabled(false);
    backAction_->setEnabled(false);
}

// One connected printer among the enabled ones is enough: with printer A off and B on, the
// indicator shows connected, and an empty list shows not connected. Nothing happens before
// buildStatusArea has made the indicator.
void AppMainWindow::refreshPrinterIndicator()
{
    if (printerIndicator_ == nullptr) {
        return;
    }
    bool connected = false;
    for (const auto& printer : ipc_interface::getEnabledPrinterList()) {
        connected = connected || printer.isConnected();
    }
    if (connected) {
        printerIndicator_->setStatus(
            QStringLiteral(":applicationIcon/images/printer_ok.png"), QStringLiteral("已连接"));
    } else {
        printerIndicator_->setStatus(
            QStringLiteral(":applicationIcon/images/no_priter.png"), QStringLiteral("未连接"));
    }
}

void AppMainWindow::startFlashIcon()
{
    if (tray_ != nullptr) {
        // Blinks between the steady icon and its attention image, a red dot: an empty image leaves some
        // notification areas a black square.
        tray_->startFlash(QIcon(QStringLiteral(":applicationIcon/images/tray_attention.png")), 500);
    }
}

void AppMainWindow::stopFlashIcon()
{
    if (tray_ != nullptr) {
        tray_->stopFlash();
    }
}

void AppMainWindow::flashTaskbar()
{
    hostos::win::flashTaskbar(this);
}

// Hides first, then closes this window, which runs closeEvent's closing calls. Then it closes
// every other top-level window and ends the event loop with exit code 0.
void AppMainWindow::exitApp()
{
    hide();
    close();
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}

// These four forward to the QWidget versions unchanged.
bool AppMainWindow::isMinimized()
{
    return QWidget::isMinimized();
}

void AppMainWindow::showNormal()
{
    QWidget::showNormal();
}

void AppMainWindow::showMinimized()
{
    QWidget::showMinimized();
}

void AppMainWindow::raise()
{
    QWidget::raise();
}

void AppMainWindow::setupDownloaded()
{
    showUpdateNotice(QStringLiteral("更新已下载完成，点击“确定”开始安装"));
}

void AppMainWindow::readyToUpdateSettings()
{
    showUpdateNotice(QStringLiteral("更新已下载完成，需重启软件生效，点击“确定”重启"));
}

// The box blocks until the merchant presses OK; the event loop then ends with exit code 1, unlike
// the 0 that exitApp uses.
void AppMainWindow::showUpdateNotice(const QString& text)
{
    QMessageBox::warning(this, QStringLiteral("提示"), text, QMessageBox::Ok);
    QCoreApplication::exit(1);
}

void AppMainWindow::changeMainWindowToFront()
{
    // Activating alone leaves a minimised window down.
    if (QWidget::isMinimized()) {
        QWidget::showNormal();
    }
    QWidget::raise();
    activateWindow();
}

void AppMainWindow::exitMainWindow()
{
    if (settingsDlg_ != nullptr) {
        settingsDlg_->close();
    }
    exitApp();
}

// The base class toggles the state and the icon follows at once; changeEvent updates the icon
// again for state changes made any other way.
void AppMainWindow::changeMaximized()
{
    winframe::CefFrameLessDialog::changeMaximized();
    updateMaxButtonIcon();
}

void AppMainWindow::updateMaxButtonIcon()
{
    // Found by the object name set in initWindow; before initWindow nothing is found and nothing
    // changes.
    if (auto* button = findChild<winframe::TitleBarButton*>(QStringLiteral("maxbutton"))) {
        button->setIconBase(isMaximized() ? QStringLiteral(":applicationIcon/images/normal")
                                          : QStringLiteral(":applicationIcon/images/max"));
        button->setToolTip(isMaximized() ? QStringLiteral("还原") : QStringLiteral("最大化"));
        button->setProperty("kivraIcon", isMaximized() ? QStringLiteral("normal") : QStringLiteral("max"));
    }
}

void AppMainWindow::changeEvent(QEvent* event)
{
    winframe::CefFrameLessDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        updateMaxButtonIcon();
    }
}

// Created once and reused, and centred on the window at each call. Example: a window 800 wide at
// left 100 has right 899, so with settingsWidth_ 600 the dialog's x is (100 + 899) / 2 - 300 = 499
// - 300 = 199.
void AppMainWindow::showConfigDlg()
{
    if (settingsDlg_ == nullptr) {
        settingsDlg_ = new SettingsDlg(QString::fromLatin1(kGeneralSettingsUrl), this);
    }
    const QRect area = geometry();
    settingsDlg_->move((area.left() + area.right()) / 2 - settingsWidth_ / 2,
        (area.top() + area.bottom()) / 2 - (settingsHeight_ - 1) / 2);
    settingsDlg_->resize(settingsWidth_, settingsHeight_);
    settingsDlg_->show();
}

void AppMainWindow::showConfigMenu()
{
    // exec blocks until the menu closes; the menu opens at the bottom-left corner of the button.
    configMenu_->exec(configButton_->mapToGlobal(configButton_->rect().bottomLeft()));
}

// Runs on each load-state change. The first time loading ends, the loading widget is removed; only
// initWindow ever sets one.
void AppMainWindow::loadStateChangedSlot(bool is_loading, bool can_go_back, bool can_go_forward)
{
    forwardAction_->setEnabled(can_go_forward);
    backAction_->setEnabled(can_go_back);
    if (!is_loading && cefWgt_ != nullptr) {
        cefWgt_->setLoadingWidget(nullptr);
    }
}

void AppMainWindow::updateStatusBarHeaderVisible(bool is_visible)
{
    if (auto* head = findChild<QWidget*>(QStringLiteral("statusbar_head"))) {
        head->setVisible(is_visible);
    }
}

void AppMainWindow::closeBtnClickedSlot()
{
    const auto stored = ipc_interface::getUserConfig();
    // Without the stored options the merchant is asked, and nothing is stored: the defaults would
    // overwrite the other options.
    toolbox::utility_structs::UserConfig config = stored.value_or(toolbox::utility_structs::UserConfig());
    const QString action = config.closeButtonAction;
    // Any action other than the three handled here does nothing, so the close button then has no
    // effect.
    if (action == QLatin1String("ask")) {
        CloseButtonActionMessageBox box;
        // The box's position is the window centre shifted 175 left and 72 up, mapped to global
        // coordinates.
        box.exec(mapToGlobal(QPoint((width() - 1) / 2 - 175, (height() - 1) / 2 - 72)));
        if (!box.confirmed()) {
            return;
        }
        // The resulting choice is only written when the old options were read. The settings dialog
        // goes back to its general page only when the write succeeds, the dialog exists and the
        // new choice is minimize.
        if (box.remember() && stored) {
            config.closeButtonAction
                = box.closeChosen() ? QStringLiteral("close") : QStringLiteral("minimize");
            if (ipc_interface::setUserConfig(config).value_or(false) && settingsDlg_ != nullptr
                && config.closeButtonAction == QLatin1String("minimize")) {
                settingsDlg_->resetUrl(QString::fromLatin1(kGeneralSettingsUrl));
            }
        }
        if (box.closeChosen()) {
            // An open web dialog would otherwise keep the process, tray and heartbeats alive.
            exitMainWindow();
        } else {
            showMinimized();
        }
    } else if (action == QLatin1String("minimize")) {
        showMinimized();
    } else if (action == QLatin1String("close")) {
        exitMainWindow();
    }
}

// Forwards the enum as a plain number, so both entry points share one switch.
void AppMainWindow::notify(message::MainWindowMsg msg)
{
    notifyNumber(msg);
}

// Takes a plain int, so callers can pass numbers that name no message; those fall to the default
// case. Example: 3 (printerListChanged) only asks the agent for the printers again and redraws the
// indicator.
void AppMainWindow::notifyNumber(int number)
{
    switch (number) {
    // Restores a minimised window, shows it, then opens the settings dialog on its print page;
    // showConfigDlg guarantees settingsDlg_ is set before resetUrl is called.
    case message::showPrinterSettingPanel:
        if (QWidget::isMinimized()) {
            QWidget::showNormal();
        }
        show();
        showConfigDlg();
        settingsDlg_->resetUrl(QString::fromLatin1(kPrintSettingsUrl));
        break;
    case message::printerNotConnected:
    case message::printerConnected:
    case message::printerListChanged:
        refreshPrinterIndicator();
        break;
    case message::networkGood:
        // Only a disconnect marks the tray offline; every other network level clears that mark.
        tray_->setOffline(false);
        networkIndicator_->setStatus(
            QStringLiteral(":applicationIcon/images/network_good.png"), QStringLiteral("正常"));
        break;
    case message::networkNormal:
        tray_->setOffline(false);
        networkIndicator_->setStatus(
            QStringLiteral(":applicationIcon/images/network_normal.png"), QStringLiteral("一般"));
        break;
    case message::networkBad:
        tray_->setOffline(false);
        networkIndicator_->setStatus(
            QStringLiteral(":applicationIcon/images/network_bad.png"), QStringLiteral("较差"));
        break;
    case message::networkDisconnected:
        tray_->setOffline(true);
        networkIndicator_->setStatus(
            QStringLiteral(":applicationIcon/images/network_disconnect.png"), QStringLiteral("已断开"));
        break;
    case message::hideStatusBarMask:
        updateStatusBarHeaderVisible(false);
        break;
    case message::showStatusBarMask:
        updateStatusBarHeaderVisible(true);
        break;
    default:
        // A number that names no message: refused, nothing changes.
        break;
    }
}

void AppMainWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape is ignored and kept from the base dialog; every other key goes to the base dialog.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    winframe::CefFrameLessDialog::keyPressEvent(event);
}

void AppMainWindow::closeEvent(QCloseEvent* event)
{
    // closeHandled_ limits the closing calls to the first close. Later closes, such as the ones
    // exitApp's closeAllWindows brings, go straight to the base class.
    if (!closeHandled_) {
        closeHandled_ = true;
        // When the page removes this program's own profile, the agent asked it to close and answers
        // nothing else until the removal is done: the closing calls follow the removal's answer.
        ipc_interface::closing::awaitCurrentProfileRemoval();
        // The merchant quit: the program leaves within a few seconds whatever the agent does. A placement
        // not read in time is not written either, lest defaults replace what the agent keeps.
        QDeadlineTimer closing(kClosingCallsMs);
        // Example: with 2,100 ms already spent the next call gets 900 ms; with 2,900 ms spent it
        // gets the 250 ms floor, and it still gets 250 ms after the deadline has passed.
        const auto timeLeft = [&closing] {
            return std::max(static_cast<int>(closing.remainingTime()), kShortestClosingCallMs);
        };
        ipc_interface::closing::stopPlayTone(timeLeft());
        toolbox::utility_structs::WindowInfo info;
        // The agent's record is read first, so fields other than the placement keep their stored
        // values; a failed read skips the write.
        if (ipc_interface::closing::getWindowInfo(info, timeLeft())) {
            // normalGeometry is the geometry to restore to, so a maximised window saves its
            // unmaximised placement plus the maximise flag, which initWindow reads back.
            const QRect normal = normalGeometry();
            info.x = normal.x();
            info.y = normal.y();
            info.width = normal.width();
            info.height = normal.height();
            info.maximize = isMaximized();
            ipc_interface::setWindowInfo(info, timeLeft());
        }
        // Told last, after the tone and placement calls, and still given at least the 250 ms
        // floor.
        ipc_interface::appExiting(timeLeft());
    }
    winframe::CefFrameLessDialog::closeEvent(event);
}

} // namespace ui
