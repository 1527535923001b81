#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

class QAction;
class QMenu;
class QTimer;

namespace ui {

// The program's icon in the notification area: a click brings the main window back, its menu shows,
// minimises or exits, and it blinks while a page wants attention. Reaches the window only through
// app_global::mainWindow.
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
    QSystemTrayIcon* trayIcon_;
    QMenu* menu_;
    QAction* minAction_;
    QTimer* flashTimer_ = nullptr;
    QIcon normalIcon_;
    QIcon flashIcon_;
    bool flashPhase_ = false;
};

} // namespace ui
