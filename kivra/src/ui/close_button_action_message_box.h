#pragma once

#include <QObject>
#include <QPoint>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace winframe {
class CefFrameLessDialog;
}

namespace ui {

// Asks, for one click of the main window's close button, whether to close or minimise and whether to
// remember the choice. It only collects the answer.
class CloseButtonActionMessageBox : public QObject
{
    Q_OBJECT

public:
    CloseButtonActionMessageBox();
    ~CloseButtonActionMessageBox() override;

    // Runs the box modally at the global point; returns when it has closed.
    void exec(const QPoint& globalTopLeft);

    bool closeChosen() const { return closeChosen_; }
    bool remember() const { return remember_; }
    bool confirmed() const { return confirmed_; }

    winframe::CefFrameLessDialog* dialog() const { return dialog_; }
    QRadioButton* closeRadio() const { return closeRadio_; }
    QRadioButton* minimizeRadio() const { return minimizeRadio_; }
    QCheckBox* rememberBox() const { return rememberBox_; }
    QPushButton* confirmButton() const { return confirmButton_; }
    QToolButton* titleCloseButton() const { return titleCloseButton_; }

protected slots:
    void checkChanged();
    void cancel();
    void confirm();

private:
    winframe::CefFrameLessDialog* dialog_;
    QRadioButton* closeRadio_;
    QRadioButton* minimizeRadio_;
    QCheckBox* rememberBox_;
    QPushButton* confirmButton_;
    QToolButton* titleCloseButton_;
    bool closeChosen_ = false;
    bool remember_ = false;
    bool confirmed_ = false;
};

} // namespace ui
