/*
 * Builds a frameless modal box with two exclusive radios (minimise, checked by default, and close)
 * and a remember box that is also checked by default, then keeps the answer in three flags that
 * the caller reads after exec returns. The radios and the check box refresh the flags on each
 * click. The confirm button refreshes them once more and marks the answer confirmed, while the
 * title bar's close button leaves it unconfirmed. Both paths close the dialog, which ends exec.
 */
#include "ui/close_button_action_message_box.h"

#include "ui/resource_text.h"

#include <winframe/cef_frame_less_dialog.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <winframe/title_bar_button.h>

namespace ui {

// dialog_ has no Qt parent and is deleted in the destructor; every other widget made here is a
// child of it.
CloseButtonActionMessageBox::CloseButtonActionMessageBox()
    : dialog_(new winframe::CefFrameLessDialog)
{
    auto* content = new QWidget(dialog_);
    auto* row = new QHBoxLayout(content);
    auto* group = new QGroupBox(content);
    auto* choices = new QVBoxLayout(group);
    minimizeRadio_ = new QRadioButton(QStringLiteral("最小化程序"), group);
    closeRadio_ = new QRadioButton(QStringLiteral("关闭程序"), group);
    rememberBox_ = new QCheckBox(QStringLiteral("不再询问"), group);
    minimizeRadio_->setChecked(true);
    rememberBox_->setChecked(true);
    choices->addWidget(minimizeRadio_);
    choices->addWidget(closeRadio_);
    choices->addWidget(rememberBox_);
    row->addWidget(group);
    row->addSpacing(90);
    auto* buttonColumn = new QVBoxLayout;
    confirmButton_ = new QPushButton(QStringLiteral("确定"), content);
    buttonColumn->addWidget(confirmButton_);
    buttonColumn->setAlignment(Qt::AlignBottom);
    row->addLayout(buttonColumn);
    dialog_->addWidgetToLayout(
        content, winframe::FrameLessDialog::MainLayout, nullptr, nullptr, Qt::AlignCenter, 1);

    // An empty widget with stretch 1 fills the title layout, so the close button added after it
    // sits at the right edge.
    dialog_->addWidgetToLayout(
        new QWidget(dialog_), winframe::FrameLessDialog::TitleLayout, nullptr, nullptr, Qt::AlignCenter, 1);
    titleCloseButton_ = new winframe::TitleBarButton(
        QStringLiteral(":applicationIcon/images/close"), QStringLiteral("关闭"), dialog_);
    dialog_->addWidgetToLayout(
        titleCloseButton_, winframe::FrameLessDialog::TitleLayout, nullptr, nullptr, Qt::AlignRight, 0);
    dialog_->setTile(QStringLiteral("关闭程序"));
    dialog_->setWindowTitle(QStringLiteral("关闭程序"));
    dialog_->setAlphaEdge(true);
    dialog_->setCustomResizing(false);
    dialog_->setEdgeWith(4, 4, 4, 4);
    dialog_->setAlphaEdgeColor(QColor(60, 70, 80, 100));
    dialog_->setEdgeOpacity(0.6f);

    connect(minimizeRadio_, &QRadioButton::clicked, this, &CloseButtonActionMessageBox::checkChanged);
    connect(closeRadio_, &QRadioButton::clicked, this, &CloseButtonActionMessageBox::checkChanged);
    connect(rememberBox_, &QCheckBox::clicked, this, &CloseButtonActionMessageBox::checkChanged);
    connect(confirmButton_, &QPushButton::clicked, this, &CloseButtonActionMessageBox::confirm);
    connect(titleCloseButton_, &QToolButton::clicked, this, &CloseButtonActionMessageBox::cancel);
}

// Deleting the dialog also deletes its child widgets, so the widget pointers kept in members are
// not valid after this.
CloseButtonActionMessageBox::~CloseButtonActionMessageBox()
{
    delete dialog_;
}

// Size and position are set on each call, so a box that is shown again appears at the new point;
// exec blocks in its own event loop until confirm or cancel closes the dialog.
void CloseButtonActionMessageBox::exec(const QPoint& globalTopLeft)
{
    dialog_->resize(350, 145);
    dialog_->move(globalTopLeft);
    dialog_->setStyleSheet(resourceText(QStringLiteral(":applicationIcon/messagebox.qss")));
    dialog_->exec();
}

void CloseButtonActionMessageBox::checkChanged()
{
    // Reads both widgets rather than the argument of the signal, so whichever of the three
    // connected signals fired, both flags end up matching what is on screen.
    closeChosen_ = closeRadio_->isChecked();
    remember_ = rememberBox_->isChecked();
}

void CloseButtonActionMessageBox::cancel()
{
    // Writing false here means that an earlier confirmation on the same box does not carry over to
    // this answer.
    confirmed_ = false;
    dialog_->close();
}

void CloseButtonActionMessageBox::confirm()
{
    // Needed because the default choices (minimise, remember) never reach the flags through a
    // click; confirming without touching anything would otherwise leave remember_ false although
    // its box is checked.
    checkChanged();
    confirmed_ = true;
    dialog_->close();
}

} // namespace ui
