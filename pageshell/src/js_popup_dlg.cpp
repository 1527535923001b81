/*
 * Shows the page's dialogs from one JsPopupDlg, made on the first Get and kept until the program
 * ends. Each Show call emits a signal wired to a slot of the same object. Each slot runs a modal
 * box and hands the answer to the callback. The alert's signal is queued, so its caller goes on at
 * once. Confirm and prompt run on the object's own thread: a caller on another thread is blocked
 * until the box closes, so the callback may capture its locals. JsPromptDlg is the prompt's box: a
 * text, an edit line and two buttons.
 */
#include "pageshell/js_dialog.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace pageshell {

JsPopupDlg::JsPopupDlg()
{
    // Registers the callback types by name with Qt's meta-type system, which arguments of queued
    // signals need.
    qRegisterMetaType<ConfirmDlgCallback>("ConfirmDlgCallback");
    qRegisterMetaType<PromptDlgCallback>("PromptDlgCallback");
    // The page goes on after an alert: its box waits for the event loop.
    connect(
        this, &JsPopupDlg::ShowJsAlertDlgSignal, this, &JsPopupDlg::ShowJsAlertDlgSlot, Qt::QueuedConnection);
    // Automatic connection: emitOnOwnThread emits only on this object's thread, so the slot runs
    // directly, before emit returns.
    connect(this, &JsPopupDlg::ShowJsPromptDlgSignal, this, &JsPopupDlg::ShowJsPromptDlgSlot);
    connect(this, &JsPopupDlg::ShowJsConfirmDlgSignal, this, &JsPopupDlg::ShowJsConfirmDlgSlot);
}

JsPopupDlg* JsPopupDlg::Get()
{
    // Built once, with initialisation that is safe across threads. Its thread affinity is that of
    // the first caller of Get.
    static JsPopupDlg instance;
    return &instance;
}

void JsPopupDlg::ShowJsAlertDlg(const QString& message)
{
    emit ShowJsAlertDlgSignal(message);
}

void JsPopupDlg::ShowJsConfirmDlg(const QString& message, const ConfirmDlgCallback& callback)
{
    // Capturing by reference holds, because emitOnOwnThread returns only after the emission has
    // run.
    emitOnOwnThread([&] { emit ShowJsConfirmDlgSignal(message, callback); });
}

void JsPopupDlg::ShowJsPromptDlg(
    const QString& message, const QString& prompt, const PromptDlgCallback& callback)
{
    emitOnOwnThread([&] { emit ShowJsPromptDlgSignal(message, prompt, callback); });
}

void JsPopupDlg::emitOnOwnThread(const std::function<void()>& emission)
{
    // Emitted there, the automatic connection runs the slot at once. Emitted here, it would be queued
    // and return before the answer: the callback would then write into the caller's ended locals.
    if (QThread::currentThread() == thread())
        emission();
    else
        QMetaObject::invokeMethod(this, emission, Qt::BlockingQueuedConnection);
}

void JsPopupDlg::ShowJsAlertDlgSlot(QString message)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("警告"));
    box.setText(message);
    box.addButton(QStringLiteral("确定"), QMessageBox::ActionRole);
    // exec runs a local event loop until a button or the window's close ends the box.
    box.exec();
}

void JsPopupDlg::ShowJsConfirmDlgSlot(QString message, ConfirmDlgCallback callback)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("确认"));
    box.setText(message);
    QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::ActionRole);
    QPushButton* no = box.addButton(QStringLiteral("否"), QMessageBox::ActionRole);
    // Without an escape button the box could not be closed by its window button or Esc at all.
    box.setEscapeButton(no);
    box.exec();
    // A box closed by Esc or its window button reports the escape button, so the answer is false.
    // An empty callback is skipped.
    if (callback)
        callback(box.clickedButton() == yes);
}

void JsPopupDlg::ShowJsPromptDlgSlot(QString message, QString prompt, PromptDlgCallback callback)
{
    JsPromptDlg dialog(message, prompt);
    // Only OkSlot accepts. The cancel button and the window's close both reject.
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (callback)
        callback(accepted, accepted ? dialog.promptText() : QString());
}

JsPromptDlg::JsPromptDlg(const QString& message, const QString& defaultText, QWidget* parent)
    : QDialog(parent)
    , label_(new QLabel(message, this))
    , lineEdit_(new QLineEdit(defaultText, this))
{
    setWindowTitle(QStringLiteral("提示"));
    auto* layout = new QGridLayout(this);
    // The text and the edit line span four columns. The buttons sit in columns 2 and 3. Column 1
    // stretches and pushes them right, and row 1 takes the extra height.
    layout->addWidget(label_, 0, 0, 1, 4, Qt::AlignLeft);
    layout->addWidget(lineEdit_, 1, 0, 1, 4);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    layout->addWidget(ok, 2, 2);
    layout->addWidget(cancel, 2, 3);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(1, 1);
    setMinimumSize(300, 120);
    connect(ok, &QPushButton::clicked, this, &JsPromptDlg::OkSlot);
    connect(cancel, &QPushButton::clicked, this, &JsPromptDlg::CancelSlot);
}

void JsPromptDlg::OkSlot()
{
    // promptText() hands back this copy, taken before the dialog is accepted.
    promptText_ = lineEdit_->text();
    accept();
}

void JsPromptDlg::CancelSlot()
{
    // Cleared so that a cancelled dialog carries no earlier text.
    promptText_.clear();
    reject();
}

} // namespace pageshell
