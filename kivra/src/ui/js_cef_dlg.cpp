/*
 * Shows one web page in a frameless dialog with minimise, maximise and close buttons, and emits
 * closeWgtSelf with itself when it closes so its owner can destroy it. setFixedByPage switches
 * double-click maximising and custom resizing together and stores the setting in
 * dbclickMaxsizing_, which changeMaximized checks so the maximise button obeys it too.
 */
#include "ui/js_cef_dlg.h"

#include "kivra/engine_access.h"
#include "ui/resource_text.h"

#include <pageshell/cef_wgt.h>

#include <QToolButton>
#include <winframe/title_bar_button.h>

namespace ui {

JsCefDlg::JsCefDlg(const QString& url, QWidget* parent)
    : winframe::CefFrameLessDialog(parent)
{
    setUp(url);
}

void JsCefDlg::setUp(const QString& url)
{
    // A second call does nothing, so the title bar and the page view are built only once.
    if (cefWgt_ != nullptr) {
        return;
    }
    addWidgetToLayout(new QWidget(this), TitleLayout, nullptr, nullptr, Qt::AlignCenter, 1);
    auto* minButton = new winframe::TitleBarButton(
        QStringLiteral(":applicationIcon/images/min"), QStringLiteral("最小化"), this);
    minButton->setObjectName(QStringLiteral("minbutton"));
    addWidgetToLayout(minButton, TitleLayout, SIGNAL(clicked()), SLOT(showMinimized()), Qt::AlignRight, 0);
    maxButton_ = new winframe::TitleBarButton(
        QStringLiteral(":applicationIcon/images/max"), QStringLiteral("最大化"), this);
    maxButton_->setObjectName(QStringLiteral("maxbutton"));
    addWidgetToLayout(maxButton_, TitleLayout, SIGNAL(clicked()), SLOT(changeMaximized()), Qt::AlignRight, 0);
    auto* closeButton = new winframe::TitleBarButton(
        QStringLiteral(":applicationIcon/images/close"), QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("closebutton"));
    addWidgetToLayout(closeButton, TitleLayout, SIGNAL(clicked()), SLOT(close()), Qt::AlignRight, 0);

    // The page view is a child of the dialog and is destroyed with it.
    cefWgt_ = kivra::makePageView(url, this);
    // As its close button does: a dialog without its page would stay as an empty frame.
    connect(cefWgt_, &CefWgt::pageCloseRequested, this, &JsCefDlg::close);
    addWidgetToLayout(cefWgt_, MainLayout, nullptr, nullptr, Qt::Alignment(), 0);

    // Every dialog starts resizable; JsCefDlgManger turns this off afterwards for pages that do
    // not allow resizing.
    setFixedByPage(false);
    setEdgeWith(7, 7, 7, 7);
    setAlphaEdge(true);
    setAlphaEdgeColor(QColor(60, 70, 80, 150));
    setEdgeOpacity(0.8f);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    setStyleSheet(resourceText(QStringLiteral(":applicationIcon/default.qss")));
}

void JsCefDlg::setFixedByPage(bool fixed)
{
    // Kept in a member as well, because the maximise button goes through changeMaximized rather
    // than through the base class's double-click setting.
    dbclickMaxsizing_ = !fixed;
    setDbclickMaxsizing(!fixed);
    setCustomResizing(!fixed);
}

void JsCefDlg::resetUrl(QString new_url)
{
    if (cefWgt_ != nullptr) {
        cefWgt_->loadUrl(new_url);
    }
}

void JsCefDlg::changeMaximized()
{
    // A page that asked for a fixed size keeps it.
    if (!dbclickMaxsizing_) {
        return;
    }
    winframe::CefFrameLessDialog::changeMaximized();
    // The icon and tool tip are chosen after the base call, so they show the state the window has
    // just entered: a maximised window shows the restore icon.
    maxButton_->setIconBase(isMaximized() ? QStringLiteral(":applicationIcon/images/normal")
                                          : QStringLiteral(":applicationIcon/images/max"));
    maxButton_->setToolTip(isMaximized() ? QStringLiteral("还原") : QStringLiteral("最大化"));
}

void JsCefDlg::closeEvent(QCloseEvent* event)
{
    // Emitted after the base class has handled the close; the receiver gets the dialog as a plain
    // QWidget.
    winframe::CefFrameLessDialog::closeEvent(event);
    emit closeWgtSelf(this);
}

} // namespace ui
