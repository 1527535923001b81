#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

class QAction;
class QMenu;
class QTimer;

namespace ui {

// The program's icon in the notification area: a click brings the main window back, its menu shows,
// minimises or exits, it blinks while a page wants attention and turns grey while the network is gone.
// Reaches the window only through app_global::mainWindow.
class SystemTray : public QObject
{
    Q_OBJECT

public:
    explicit SystemTray(QObject* parent);
    ~SystemTray() override;

    void setVisible(bool visible);
    // Several starts in a row keep one timer.
    void startFlash(const QIcon& flashIcon, int intervalMs);
    void stopFlash();
    // Offline, the steady icon is the grey one (also between the flashes), until back online.
    void setOffline(bool offline);
    // The tooltip names the merchant's profile, so that the icons of several open profiles tell apart.
    void setProfileLabel(const QString& label);

    QSystemTrayIcon* trayIcon() const { return trayIcon_; }
    QMenu* menu() const { return menu_; }
    QAction* minimizeAction() const { return minAction_; }
    QTimer* flashTimer() const { return flashTimer_; }
    // Reactions of the icon; public so that the tests can drive them without a real notification area.
    void activate(QSystemTrayIcon::ActivationReason reason) { activatedSlot(reason); }

private slots:
    void showMainWindowSlot();
    void minMainWindowSlot();
    void exitSlot();
    void flashIconSlot();
    void activatedSlot(QSystemTrayIcon::ActivationReason reason);

private:
    const QIcon& steadyIcon() const { return offline_ ? offlineIcon_ : normalIcon_; }

    QSystemTrayIcon* trayIcon_;
    QMenu* menu_;
    QAction* minAction_;
    QTimer* flashTimer_ = nullptr;
    QIcon normalIcon_;
    QIcon offlineIcon_;
    QIcon flashIcon_;
    bool flashPhase_ = false;
    bool offline_ = false;
};

} // namespace ui
