#pragma once

#include "winframe/frame_less_dialog.h"

class QTimer;

namespace winframe {

// The frameless dialog of the windows that show a web page. While the dialog is shown and not
// minimised, the main area's layout (and with it the page view) lives in a frameless tool window of
// its own, the popup, kept exactly over the main area ("popup mode"). When the dialog is minimised,
// hidden or closed, the layout comes back into the main area, which then shows a screenshot of the
// page ("main mode"). While the user moves or resizes the dialog, the popup follows every 30 ms.
// GUI thread only.
class CefFrameLessDialog : public FrameLessDialog
{
    Q_OBJECT
public:
    explicit CefFrameLessDialog(QWidget* parent = nullptr);
    ~CefFrameLessDialog() override;

public slots:
    // Puts the page view back into the dialog, then closes it.
    bool close() override;

protected slots:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void updateTimerSlot();
    // Shows a screenshot of the popup in the main area and places the popup over the main area.
    void updateClientArea();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void changeToPopup();
    void changeToMainWindow();
    bool needToChangeToPopup(const QEvent* event) const;
    bool needToChangeToMainWindow(const QEvent* event) const;
    void startUpdateTimer();
    void stopUpdateTimer();
    void placePopup();
    QRect mainAreaRect() const;

    QLabel* mainArea_ = nullptr; // the base's "main_widget", the popup's anchor
    QWidget* popup_ = nullptr;
    QTimer* updateTimer_ = nullptr;
    int updateInterval_ = 30;
    bool popupPending_ = false; // a paint asked for popup mode on the next turn of the event loop
};

} // namespace winframe
