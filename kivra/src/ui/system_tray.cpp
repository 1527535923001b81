/*
 * Owns the tray icon and its three-item menu and forwards the user's choices to the main window
 * from app_global::mainWindow, doing nothing when that returns null. startFlash alternates the
 * icon with a flash icon on a timer that is made on first use. stopFlash, and setOffline when no
 * flash is running, put back the icon that steadyIcon returns. A left click on the icon brings the
 * window forward and stops the flash.
 */
#include "ui/system_tray.h"

#include "app_global/app_global.h"
#include "ui/main_window_i.h"

#include <QMenu>
#include <QTimer>

namespace ui {

// trayIcon_ and menu_ have no Qt parent and are deleted in the destructor.
SystemTray::SystemTray(QObject* parent)
    : QObject(parent)
    , trayIcon_(new QSystemTrayIcon)
    , menu_(new QMenu)
    , normalIcon_(QStringLiteral(":applicationIcon/kivra_app.ico"))
    , offlineIcon_(QStringLiteral(":applicationIcon/images/tray_offline.png"))
{
    connect(trayIcon_, &QSystemTrayIcon::activated, this, &SystemTray::activatedSlot);
    trayIcon_->setIcon(normalIcon_);
    trayIcon_->setToolTip(QStringLiteral("青禾桌商家版"));
    menu_->addAction(QStringLiteral("显示主窗口"), this, &SystemTray::showMainWindowSlot);
    minAction_ = menu_->addAction(QStringLiteral("最小化"), this, &SystemTray::minMainWindowSlot);
    menu_->addAction(QStringLiteral("退出"), this, &SystemTray::exitSlot);
    trayIcon_->setContextMenu(menu_);
}

SystemTray::~SystemTray()
{
    if (flashTimer_ != nullptr) {
        flashTimer_->stop();
        delete flashTimer_;
    }
    delete trayIcon_;
    delete menu_;
}

void SystemTray::setVisible(bool visible)
{
    trayIcon_->setVisible(visible);
}

void SystemTray::startFlash(const QIcon& flashIcon, int intervalMs)
{
    flashIcon_ = flashIcon;
    // The timer is made on the first flash and reused after that; a call made while a flash is
    // running swaps the icon but keeps the old interval.
    if (flashTimer_ == nullptr) {
        flashTimer_ = new QTimer;
        connect(flashTimer_, &QTimer::timeout, this, &SystemTray::flashIconSlot);
    }
    if (!flashTimer_->isActive()) {
        flashTimer_->start(intervalMs);
    }
}

void SystemTray::stopFlash()
{
    if (flashTimer_ != nullptr) {
        flashTimer_->stop();
    }
    // The steady icon is set even when no flash ever ran.
    trayIcon_->setIcon(steadyIcon());
}

void SystemTray::setOffline(bool offline)
{
    // A repeated call with the same value changes nothing.
    if (offline == offline_)
        return;
    offline_ = offline;
    // A running flash puts the right one up at its next turn.
    if (flashTimer_ == nullptr || !flashTimer_->isActive())
        trayIcon_->setIcon(steadyIcon());
}

void SystemTray::setProfileLabel(const QString& label)
{
    trayIcon_->setToolTip(
        label.isEmpty() ? QStringLiteral("青禾桌商家版") : QStringLiteral("青禾桌商家版 - ") + label);
}

void SystemTray::flashIconSlot()
{
    // When flashPhase_ is false the flash icon is shown, when true the steady one; each tick flips
    // the phase.
    trayIcon_->setIcon(flashPhase_ ? steadyIcon() : flashIcon_);
    flashPhase_ = !flashPhase_;
}

void SystemTray::activatedSlot(QSystemTrayIcon::ActivationReason reason)
{
    MainWindowI* window = app_global::mainWindow();
    switch (reason) {
    case QSystemTrayIcon::Context:
        // Runs just before the menu opens: the minimise entry is hidden when there is no window or
        // the window is already minimised.
        minAction_->setVisible(window != nullptr && !window->isMinimized());
        break;
    case QSystemTrayIcon::Trigger:
        if (window != nullptr) {
            if (window->isMinimized()) {
                window->showNormal();
            }
            window->raise();
        }
        // The flash stops even when there is no window to show.
        stopFlash();
        break;
    default:
        break;
    }
}

void SystemTray::showMainWindowSlot()
{
    MainWindowI* window = app_global::mainWindow();
    if (window == nullptr) {
        return;
    }
    if (window->isMinimized()) {
        window->showNormal();
    }
    window->raise();
}

void SystemTray::minMainWindowSlot()
{
    if (MainWindowI* window = app_global::mainWindow()) {
        window->showMinimized();
    }
}

void SystemTray::exitSlot()
{
    if (MainWindowI* window = app_global::mainWindow()) {
        window->exitApp();
    }
}

} // namespace ui
