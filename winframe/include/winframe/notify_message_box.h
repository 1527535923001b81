#pragma once

#include "winframe/frame_less_dialog.h"

#include <QMap>
#include <QPointer>

class QHBoxLayout;
class QIcon;
class QTimer;
class QToolButton;

namespace winframe {

// A desktop notice: a frameless box in the bottom-right corner of the available desktop that shows one
// of the viewer widgets registered by topic. It closes itself a while (10 s unless changed) after it
// was shown or after the pointer left it, never while the pointer is over it. Closing hides it; a
// later show brings it back. The box does not own its viewers. GUI thread only.
class NotifyMessageBox : public FrameLessDialog
{
    Q_OBJECT
public:
    explicit NotifyMessageBox(QWidget* parent = nullptr);
    ~NotifyMessageBox() override;

    // A second registration of a topic is ignored, as is a missing viewer.
    void registerMsgViwer(const QString& topic, QWidget* viewer);
    // Forgets the topic; the viewer itself is left as it is, even while shown.
    void unregisterMsgViwer(const QString& topic);
    // Values of 0 and below are ignored.
    void setAutoFadeTime(const int& milliseconds);
    void setCloseButtonIcon(const QIcon& icon);

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    // Shows the topic's viewer (an unknown topic keeps the one shown) in the bottom-right corner of the
    // available area of the parent's screen (the box's own without a parent). The message is not used.
    void show(const QString& topic, const QString& messge);

private:
    QHBoxLayout* viewerLayout_ = nullptr;
    // Guarded: the viewers belong to the caller, who may delete one at any time.
    QPointer<QWidget> currentViewer_;
    QMap<QString, QPointer<QWidget>> viewers_;
    QTimer* autoCloseTimer_ = nullptr;
    QToolButton* closeButton_ = nullptr;
};

} // namespace winframe
