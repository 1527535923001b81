#include "ui/js_cef_dlg_manger.h"

#include <QWidget>

namespace ui {

JsCefDlgManger* JsCefDlgManger::instance()
{
    static JsCefDlgManger manager;
    return &manager;
}

JsCefDlgManger::JsCefDlgManger()
{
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
    widget->deleteLater();
}

void JsCefDlgManger::showCefWgt(QString url, JsCefWindowInfo info)
{
    Q_UNUSED(url);
    Q_UNUSED(info);
}

} // namespace ui
