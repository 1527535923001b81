#include "winframe/cef_frame_less_dialog.h"

#include "x11_desktop.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QTimer>

namespace winframe {

CefFrameLessDialog::CefFrameLessDialog(QWidget* parent)
    : FrameLessDialog(parent)
{
    mainArea_ = findChild<QLabel*>(QStringLiteral("main_widget"), Qt::FindDirectChildrenOnly);
    // A pixmap would otherwise make the label ask for the screenshot's size, and a window could then no
    // longer shrink below its last screenshot. The main area takes the space the other areas leave.
    mainArea_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    popup_ = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    // A part of this window: the task bar shows the dialog only.
    X11Desktop::instance()->keepOutOfTaskbar(popup_);
    updateTimer_ = new QTimer(this);
    updateTimer_->setInterval(updateInterval_);
    connect(updateTimer_, &QTimer::timeout, this, &CefFrameLessDialog::updateTimerSlot);
}

CefFrameLessDialog::~CefFrameLessDialog()
{
    stopUpdateTimer();
    delete popup_;
}

QRect CefFrameLessDialog::mainAreaRect() const
{
    return QRect(mainArea_->mapToGlobal(QPoint(0, 0)),
        mainArea_->mapToGlobal(QPoint(mainArea_->width() - 1, mainArea_->height() - 1)));
}

void CefFrameLessDialog::placePopup()
{
    popup_->setGeometry(mainAreaRect());
}

void CefFrameLessDialog::updateClientArea()
{
    mainArea_->setPixmap(popup_->grab());
    placePopup();
}

void CefFrameLessDialog::updateTimerSlot()
{
    updateClientArea();
}

void CefFrameLessDialog::startUpdateTimer()
{
    if (!updateTimer_->isActive())
        updateTimer_->start();
}

void CefFrameLessDialog::stopUpdateTimer()
{
    if (updateTimer_->isActive())
        updateTimer_->stop();
}

void CefFrameLessDialog::changeToPopup()
{
    if (popup_->isVisible())
        return;
    updateClientArea();
    mainArea_->setPixmap(mainArea_->grab());
    if (QLayout* layout = mainArea_->layout())
        popup_->setLayout(layout); // takes the layout's widgets, the page view among them, along
    popup_->setStyleSheet(styleSheet());
    popup_->show();
    popup_->raise();
}

void CefFrameLessDialog::changeToMainWindow()
{
    if (popup_->isVisible()) {
        mainArea_->setPixmap(popup_->grab());
        popup_->hide();
        if (QLayout* layout = popup_->layout())
            mainArea_->setLayout(layout);
    }
    stopUpdateTimer();
}

bool CefFrameLessDialog::needToChangeToMainWindow(const QEvent* event) const
{
    if (event->type() == QEvent::WindowStateChange)
        return isMinimized() || !isVisible();
    return event->type() == QEvent::ActivationChange && !isVisible();
}

bool CefFrameLessDialog::needToChangeToPopup(const QEvent* event) const
{
    return event->type() == QEvent::WindowStateChange && isActiveWindow() && !popup_->isVisible();
}

void CefFrameLessDialog::changeEvent(QEvent* event)
{
    if (needToChangeToMainWindow(event))
        changeToMainWindow();
    else if (needToChangeToPopup(event))
        changeToPopup();
    else if (event->type() == QEvent::WindowStateChange && isVisible() && !isMinimized()
        && !popup_->isVisible())
        update(); // not active yet: popup mode returns with the next paint, which not every platform sends
    FrameLessDialog::changeEvent(event);
}

void CefFrameLessDialog::paintEvent(QPaintEvent* event)
{
    if (popup_->isVisible()) {
        placePopup();
    } else if (isVisible() && !isMinimized() && !popupPending_) {
        // Moving the page view out of the dialog while the dialog is being painted would change the
        // widget tree under the paint; the popup takes over right after it.
        popupPending_ = true;
        QTimer::singleShot(0, this, [this] {
            popupPending_ = false;
            if (isVisible() && !isMinimized())
                changeToPopup();
        });
    }
    FrameLessDialog::paintEvent(event);
}

void CefFrameLessDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        placePopup();
        startUpdateTimer();
    }
    FrameLessDialog::mouseMoveEvent(event);
}

void CefFrameLessDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (popup_->isVisible())
            updateClientArea();
        stopUpdateTimer();
    }
    FrameLessDialog::mouseReleaseEvent(event);
}

void CefFrameLessDialog::moveEvent(QMoveEvent* event)
{
    FrameLessDialog::moveEvent(event);
    if (popup_->isVisible())
        placePopup();
}

void CefFrameLessDialog::resizeEvent(QResizeEvent* event)
{
    FrameLessDialog::resizeEvent(event);
    if (popup_->isVisible())
        placePopup();
}

void CefFrameLessDialog::closeEvent(QCloseEvent* event)
{
    changeToMainWindow();
    FrameLessDialog::closeEvent(event);
}

void CefFrameLessDialog::hideEvent(QHideEvent* event)
{
    changeToMainWindow();
    FrameLessDialog::hideEvent(event);
}

bool CefFrameLessDialog::close()
{
    changeToMainWindow();
    return FrameLessDialog::close();
}

} // namespace winframe
