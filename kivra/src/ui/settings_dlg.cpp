#include "ui/settings_dlg.h"

#include "kivra/engine_access.h"

#include <QToolButton>
#include <winframe/title_bar_button.h>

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
    auto* closeButton = new winframe::TitleBarButton(
        QStringLiteral(":applicationIcon/images/close"), QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("closebutton"));
    addWidgetToLayout(
        closeButton, TitleLayout, SIGNAL(clicked()), SLOT(closeSettingsDlg()), Qt::AlignRight, 0);

    cefWgt_ = kivra::makePageView(url, this);
    addWidgetToLayout(cefWgt_, MainLayout, nullptr, nullptr, Qt::Alignment(), 0);
    // The engine makes the browser a moment after the view: an address asked for before then (a printer
    // notice opens the dialog straight on the printer page) is loaded once the first page starts.
    connect(cefWgt_, &CefWgt::loadStateChangedSignal, this, [this] {
        if (!pendingUrl_.isEmpty() && cefWgt_->loadUrl(pendingUrl_)) {
            pendingUrl_.clear();
        }
    });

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
    if (cefWgt_ == nullptr) {
        return;
    }
    if (cefWgt_->loadUrl(new_url)) {
        pendingUrl_.clear();
    } else {
        pendingUrl_ = new_url;
    }
}

void SettingsDlg::closeSettingsDlg()
{
    close();
    resetUrl(QStringLiteral("kivra://dist/index.html#/general"));
}

} // namespace ui
