#include "ui/js_cef_dlg.h"

#include "kivra/engine_access.h"
#include "ui/resource_text.h"

#include <QToolButton>

namespace ui {

JsCefDlg::JsCefDlg(const QString& url, QWidget* parent)
    : winframe::CefFrameLessDialog(parent)
{
    setUp(url);
}

void JsCefDlg::setUp(const QString& url)
{
    if (cefWgt_ != nullptr) {
        return;
    }
    addWidgetToLayout(new QWidget(this), TitleLayout, nullptr, nullptr, Qt::AlignCenter, 1);
    auto* minButton = new QToolButton(this);
    minButton->setIcon(QIcon(QStringLiteral(":applicationIcon/images/min.png")));
    minButton->setObjectName(QStringLiteral("minbutton"));
    addWidgetToLayout(minButton, TitleLayout, SIGNAL(clicked()), SLOT(showMinimized()), Qt::AlignRight, 0);
    maxButton_ = new QToolButton(this);
    maxButton_->setIcon(QIcon(QStringLiteral(":applicationIcon/images/max.png")));
    maxButton_->setObjectName(QStringLiteral("maxbutton"));
    addWidgetToLayout(maxButton_, TitleLayout, SIGNAL(clicked()), SLOT(changeMaximized()), Qt::AlignRight, 0);
    auto* closeButton = new QToolButton(this);
    closeButton->setIcon(QIcon(QStringLiteral(":applicationIcon/images/close.png")));
    closeButton->setObjectName(QStringLiteral("closebutton"));
    addWidgetToLayout(closeButton, TitleLayout, SIGNAL(clicked()), SLOT(close()), Qt::AlignRight, 0);

    cefWgt_ = kivra::makePageView(url, this);
    addWidgetToLayout(cefWgt_, MainLayout, nullptr, nullptr, Qt::Alignment(), 0);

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
    maxButton_->setIcon(QIcon(isMaximized() ? QStringLiteral(":applicationIcon/images/normal.png")
                                            : QStringLiteral(":applicationIcon/images/max.png")));
}

void JsCefDlg::closeEvent(QCloseEvent* event)
{
    winframe::CefFrameLessDialog::closeEvent(event);
    emit closeWgtSelf(this);
}

} // namespace ui
