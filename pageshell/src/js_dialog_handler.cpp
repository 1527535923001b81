/*
 * Answers a page's JavaScript dialogs through the one shared JsPopupDlg. An alert is shown without
 * waiting and reports ok at once. A confirm or prompt writes the user's answer into ok and text.
 * Every known dialog type returns true.
 */
#include "pageshell/js_dialog.h"

namespace pageshell {

JSDialogHandler::JSDialogHandler()
{
    // Makes the shared JsPopupDlg now, if no one has yet, so it belongs to the thread that builds
    // this handler. JsPopupDlg later compares each caller's thread against that one.
    JsPopupDlg::Get();
}

bool JSDialogHandler::OnJSDialog(const BrowserRef&, const QUrl&, JSDialogType type, const QString& message,
    const QString& defaultPromptText, bool& ok, QString& text)
{
    switch (type) {
    case JSDIALOGTYPE_ALERT:
        JsPopupDlg::Get()->ShowJsAlertDlg(message);
        ok = true;
        return true;
    // The answers write into ok and text: confirm and prompt return only once they are given.
    case JSDIALOGTYPE_CONFIRM:
        JsPopupDlg::Get()->ShowJsConfirmDlg(message, [&ok](bool answer) { ok = answer; });
        return true;
    case JSDIALOGTYPE_PROMPT:
        JsPopupDlg::Get()->ShowJsPromptDlg(
            message, defaultPromptText, [&ok, &text](bool answer, QString input) {
                ok = answer;
                text = input;
            });
        return true;
    }
    // Reached only for a type outside the three cases: the dialog is left unanswered here.
    return false;
}

// Every before-unload dialog gets true, and no box is shown for it.
bool JSDialogHandler::OnBeforeUnloadDialog(const BrowserRef&, const QString&)
{
    return true;
}

} // namespace pageshell
