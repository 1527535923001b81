#pragma once

#include "message/main_window_msg.h"

#include <QStringList>
#include <QWidget>

class QTimer;

namespace winframe {
class NotifyMessageBox;
}

namespace ui {

// The content of one kind of desktop notice: logo and text with a close button.
class CommonNotifyContentWgt : public QWidget
{
    Q_OBJECT

public:
    CommonNotifyContentWgt(const QString& iconPath, const QString& text, winframe::NotifyMessageBox* box);

signals:
    void clicked();
    void dbclicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// Works through the agent's notifications one at a time, at most one every 2 s: shows the printer and
// network notices at the bottom right and tells the main window to refresh its indicators. GUI thread.
class NotificationManager : public QObject
{
    Q_OBJECT

public:
    NotificationManager();
    ~NotificationManager() override;

    void registerViewers();

    winframe::NotifyMessageBox* noticeBox() const { return box_; }
    // Tells the merchant that this run keeps no login: the web profile could not be opened from disk.
    void showProfileInMemory();
    QWidget* viewer(const QString& key) const;

signals:
    void notifyMainWindownSignal(message::MainWindowMsg msg);

public slots:
    void notify(QString msg);
    void doMessage();
    void showMainWindowPrinterSettingPanel();

private:
    winframe::NotifyMessageBox* box_;
    QTimer* timer_;
    QStringList queue_;
    QList<QPair<QString, QWidget*>> viewers_;
};

} // namespace ui
