/*
 * A singleton that turns page requests into JsCefDlg windows. showCefDialog emits a signal that a
 * queued connection delivers to showCefWgt in the manager's thread, which builds, sizes and shows
 * a dialog with no parent. The dialog's closeWgtSelf signal brings it back to closeCefWgt, which
 * schedules its deletion.
 */
#include "ui/js_cef_dlg_manger.h"

#include "ui/js_cef_dlg.h"

#include <QWidget>

namespace ui {

JsCefDlgManger* JsCefDlgManger::instance()
{
    static JsCefDlgManger manager;
    return &manager;
}

JsCefDlgManger::JsCefDlgManger()
{
    // Registration lets the struct be copied into the arguments of a queued signal.
    qRegisterMetaType<JsCefWindowInfo>("JsCefWindowInfo");
    connect(this, &JsCefDlgManger::showCefWgtSignal, this, &JsCefDlgManger::showCefWgt, Qt::QueuedConnection);
}

bool JsCefDlgManger::showCefDialog(const QString& url, const JsCefWindowInfo& info)
{
    emit showCefWgtSignal(url, info);
    return true;
}

void JsCefDlgManger::closeCefWgt(QWidget* widget)
{
    if (widget == nullptr) {
        return;
    }
    widget->close();
    // deleteLater rather than delete, because this call arrives from the dialog's own closeEvent,
    // which is still running.
    widget->deleteLater();
}

void JsCefDlgManger::showCefWgt(QString url, JsCefWindowInfo info)
{
    // With no parent, each dialog gets its own task bar entry and is freed only through
    // closeCefWgt.
    auto* dlg = new JsCefDlg(url, nullptr);
    dlg->setTile(info.title);
    // A window of its own in the task bar: named there as on its title bar.
    dlg->setWindowTitle(info.title.isEmpty() ? QStringLiteral("青禾桌商家版") : info.title);
    dlg->setMinimumSize(info.minSize.width, info.minSize.height);
    dlg->resize(info.fixSize.width, info.fixSize.height);
    if (!info.allowResize) {
        dlg->setFixedByPage(true);
    }
    dlg->setWindowModality(info.isModal ? Qt::ApplicationModal : Qt::NonModal);
    connect(dlg, &JsCefDlg::closeWgtSelf, this, &JsCefDlgManger::closeCefWgt);
    dlg->show();
    dlg->raise();
}

} // namespace ui
