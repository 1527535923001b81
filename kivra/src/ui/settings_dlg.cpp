#include "ui/settings_dlg.h"

#include "kivra/engine_access.h"

#include <QToolButton>

namespace ui {

SettingsDlg::SettingsDlg(const QString& url, QWidget* parent)
    : winframe::CefFrameLessDialog(parent)
{
    setUp(url);
}

void SettingsDlg::setUp(const QString& url)
{
    if (cefWgt_ != nullptr) {
        return;
    }
    auto* closeButton = new QToolButton(this);
    closeButton->setIcon(QIcon(QStringLiteral(":applicationIcon/images/close.png")));
    closeButton->setObjectName(QStringLiteral("closebutton"));
    addWidgetToLayout(
        closeButton, TitleLayout, SIGNAL(clicked()), SLOT(closeSettingsDlg()), Qt::AlignRight, 0);

    cefWgt_ = kivra::makePageView(url, this);
    addWidgetToLayout(cefWgt_, MainLayout, nullptr, nullptr, Qt::Alignment(), 0);

    setDbclickMaxsizing(false);
    setCustomResizing(false);
    setEdgeWith(7, 7, 7, 7);
    setAlphaEdge(true);
    setAlphaEdgeColor(QColor(60, 70, 80, 150));
    setEdgeOpacity(0.8f);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    setWindowModality(Qt::WindowModal);
}

void SettingsDlg::resetUrl(QString new_url)
{
    if (cefWgt_ != nullptr) {
        cefWgt_->loadUrl(new_url);
    }
}

void SettingsDlg::closeSettingsDlg()
{
    close();
    if (cefWgt_ != nullptr) {
        cefWgt_->loadUrl(QStringLiteral("kivra://dist/index.html#/general"));
    }
}

} // namespace ui
