/*
 * A frameless notice that shows one viewer widget per topic in its main area and places itself at
 * the bottom-right of the available screen area. Viewers are registered by topic and stay hidden
 * until show picks theirs, which swaps the previous viewer out of a single horizontal layout. A
 * single-shot timer closes the box: it starts on show and whenever the pointer leaves, and it
 * stops while the pointer is over the box. The close button in the title area closes it at once.
 */
#include "winframe/notify_message_box.h"

#include "x11_desktop.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace winframe {

namespace {
constexpr int kDefaultAutoFadeMs = 10000;
}

NotifyMessageBox::NotifyMessageBox(QWidget* parent)
    : FrameLessDialog(parent)
{
    auto* container = new QWidget(this);
    viewerLayout_ = new QHBoxLayout(container);
    viewerLayout_->setContentsMargins(0, 0, 0, 0);
    viewerLayout_->setSpacing(0);
    // The container gives viewers a margin-free layout of their own, so swapping them never
    // touches the dialog's main area.
    addWidgetToLayout(container, MainLayout, nullptr, nullptr, Qt::Alignment(), 0);

    setAttribute(Qt::WA_Hover);
    installEventFilter(this);
    // A notice, not a window to switch to.
    X11Desktop::instance()->keepOutOfTaskbar(this);

    autoCloseTimer_ = new QTimer(this);
    autoCloseTimer_->setSingleShot(true);
    autoCloseTimer_->setInterval(kDefaultAutoFadeMs);
    // 10 seconds by default; setAutoFadeTime replaces it.
    connect(autoCloseTimer_, &QTimer::timeout, this, &NotifyMessageBox::close);

    setCustomResizing(false);
    setDbclickMaxsizing(false);

    closeButton_ = new QToolButton(this);
    addWidgetToLayout(closeButton_, TitleLayout, SIGNAL(clicked()), SLOT(close()), Qt::AlignRight, 0);
}

NotifyMessageBox::~NotifyMessageBox() = default;

void NotifyMessageBox::registerMsgViwer(const QString& topic, QWidget* viewer)
{
    // A null viewer or a topic already taken is ignored, so the first viewer registered for a
    // topic stays.
    if (!viewer || viewers_.contains(topic))
        return;
    viewer->hide();
    viewers_.insert(topic, viewer);
}

void NotifyMessageBox::unregisterMsgViwer(const QString& topic)
{
    viewers_.remove(topic);
}

void NotifyMessageBox::setAutoFadeTime(const int& milliseconds)
{
    // Zero or negative values leave the current interval unchanged.
    if (milliseconds > 0)
        autoCloseTimer_->setInterval(milliseconds);
}

void NotifyMessageBox::setCloseButtonIcon(const QIcon& icon)
{
    closeButton_->setIcon(icon);
}

void NotifyMessageBox::show(const QString& topic, const QString& messge)
{
    Q_UNUSED(messge)
    if (QWidget* viewer = viewers_.value(topic)) {
        if (currentViewer_) {
            currentViewer_->hide();
            viewerLayout_->removeWidget(currentViewer_);
        }
        currentViewer_ = viewer;
        viewerLayout_->addWidget(viewer);
        viewer->show();
    }

    const QWidget* anchor = parentWidget() ? parentWidget() : this;
    const QRect available = anchor->screen()->availableGeometry();
    const QSize size = this->size();
    // For an available area (0,0)-(1919,1039) and a 300x100 box, the top-left goes to (1619,939).
    move(available.right() - size.width(), available.bottom() - size.height());
    QWidget::show();
    resize(size);
}

bool NotifyMessageBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::HoverLeave:
            // start() on a running timer restarts it, so each leave gives the full interval again.
            autoCloseTimer_->start();
            break;
        case QEvent::HoverEnter:
            autoCloseTimer_->stop();
            break;
        default:
            break;
        }
    }
    return FrameLessDialog::eventFilter(watched, event);
}

} // namespace winframe
