#pragma once

#include "pageshell/browser.h"

#include <QDialog>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QLabel;
class QLineEdit;

using ConfirmDlgCallback = std::function<void(bool)>;
using PromptDlgCallback = std::function<void(bool, QString)>;
Q_DECLARE_METATYPE(ConfirmDlgCallback)
Q_DECLARE_METATYPE(PromptDlgCallback)

namespace pageshell {

enum JSDialogType {
    JSDIALOGTYPE_ALERT,
    JSDIALOGTYPE_CONFIRM,
    JSDIALOGTYPE_PROMPT,
};

// A page's alert, confirm and prompt, installed on the client with SetJsDialogHandler; without one the
// pages get Qt's own boxes. Called while the page waits for the answer: on the GUI thread, or on another
// thread, which then waits until the box on the GUI thread is answered.
class JSDialogHandler
{
public:
    // Creates the JsPopupDlg singleton on the calling thread, which must be the GUI thread.
    JSDialogHandler();
    virtual ~JSDialogHandler() = default;

    // True when handled. An alert's box is queued and the page goes on at once; confirm and prompt
    // run their box modally and set ok (and, for a prompt, text) from the user's answer.
    virtual bool OnJSDialog(const BrowserRef& browser, const QUrl& originUrl, JSDialogType type,
        const QString& message, const QString& defaultPromptText, bool& ok, QString& text);
    // True: nothing is shown and the page stays, as if the user had cancelled.
    virtual bool OnBeforeUnloadDialog(const BrowserRef& browser, const QString& message);
};

// Shows the dialogs' boxes on the GUI thread, where it lives; one per process.
class JsPopupDlg : public QObject
{
    Q_OBJECT

public:
    static JsPopupDlg* Get();

    // Each emits its signal. An alert's box always waits for the event loop and the call returns at once.
    // Confirm and prompt return only after their callback ran: on the GUI thread at once; from another
    // thread, the signal is emitted on the GUI thread and the caller waits for it, so a callback may hold
    // the caller's locals. The GUI thread must then not be waiting for the caller.
    void ShowJsAlertDlg(const QString& message);
    void ShowJsConfirmDlg(const QString& message, const ConfirmDlgCallback& callback);
    void ShowJsPromptDlg(const QString& message, const QString& prompt, const PromptDlgCallback& callback);

signals:
    void ShowJsAlertDlgSignal(QString message);
    void ShowJsPromptDlgSignal(QString message, QString prompt, PromptDlgCallback callback);
    void ShowJsConfirmDlgSignal(QString message, ConfirmDlgCallback callback);

private slots:
    void ShowJsAlertDlgSlot(QString message);
    void ShowJsPromptDlgSlot(QString message, QString prompt, PromptDlgCallback callback);
    void ShowJsConfirmDlgSlot(QString message, ConfirmDlgCallback callback);

private:
    JsPopupDlg();
    // Runs the emission on this object's thread and returns once it has run there.
    void emitOnOwnThread(const std::function<void()>& emission);
};

class JsPromptDlg : public QDialog
{
    Q_OBJECT

public:
    JsPromptDlg(const QString& message, const QString& defaultText, QWidget* parent = nullptr);
    QString promptText() const { return promptText_; }

private slots:
    void OkSlot();
    void CancelSlot();

private:
    QLabel* label_;
    QLineEdit* lineEdit_;
    QString promptText_;
};

} // namespace pageshell
