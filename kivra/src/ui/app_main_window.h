#pragma once

#include "message/main_window_msg.h"
#include "ui/main_window_i.h"

#include <winframe/cef_frame_less_dialog.h>

#include <QPixmap>

class QAction;
class QMenu;
class QToolButton;

namespace ui {

class CefWgt;
class SettingsDlg;
class StatusButton;
class SystemTray;

// The loading overlay over the web view until the first load ends.
class AppLoadingWgt : public QWidget
{
    Q_OBJECT

public:
    explicit AppLoadingWgt(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap pixmap_;
};

// The one top-level window: the merchant's web application with title bar, settings, config menu,
// status area and tray. Restores and stores its geometry through the agent. GUI thread only.
class AppMainWindow : public winframe::CefFrameLessDialog, public virtual MainWindowI
{
    Q_OBJECT

public:
    AppMainWindow();
    ~AppMainWindow() override;

    // Builds the content and starts loading the address; once, before the window is shown.
    void initWindow(const QString& url);

    void startFlashIcon() override;
    void stopFlashIcon() override;
    void flashTaskbar() override;
    void exitApp() override;
    bool isMinimized() override;
    void showNormal() override;
    void showMinimized() override;
    void raise() override;

    // For the tests and the window's companions.
    CefWgt* pageView() const { return cefWgt_; }
    SettingsDlg* settingsDlg() const { return settingsDlg_; }
    SystemTray* tray() const { return tray_; }
    QMenu* configMenu() const { return configMenu_; }
    QAction* forwardAction() const { return forwardAction_; }
    QAction* backAction() const { return backAction_; }
    StatusButton* networkIndicator() const { return networkIndicator_; }
    StatusButton* printerIndicator() const { return printerIndicator_; }

    // What notify does for the message of that number; a number that names no message changes nothing.
    void notifyNumber(int number);

public slots:
    void setupDownloaded();
    void readyToUpdateSettings();
    void changeMainWindowToFront();
    void exitMainWindow();

protected slots:
    void changeMaximized() override;
    void showConfigDlg();
    void showConfigMenu();
    void loadStateChangedSlot(bool is_loading, bool can_go_back, bool can_go_forward);
    void updateStatusBarHeaderVisible(bool is_visible);
    void closeBtnClickedSlot();
    void notify(message::MainWindowMsg msg);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildStatusArea();
    void buildConfigMenu(QToolButton* configButton);
    void refreshPrinterIndicator();
    void showUpdateNotice(const QString& text);
    void updateMaxButtonIcon();

    CefWgt* cefWgt_ = nullptr;
    SettingsDlg* settingsDlg_ = nullptr;
    SystemTray* tray_;
    QToolButton* configButton_ = nullptr;
    QMenu* configMenu_ = nullptr;
    QAction* backAction_ = nullptr;
    QAction* forwardAction_ = nullptr;
    StatusButton* networkIndicator_ = nullptr;
    StatusButton* printerIndicator_ = nullptr;
    bool closeHandled_ = false;
    const int minWidth_ = 1008;
    const int minHeight_ = 665;
    const int settingsWidth_ = 708;
    const int settingsHeight_ = 483;
};

} // namespace ui
