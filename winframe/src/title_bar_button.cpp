#include "winframe/title_bar_button.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace winframe {

TitleBarButton::TitleBarButton(const QString& iconBase, const QString& toolTip, QWidget* parent)
    : QToolButton(parent)
{
    // Repaints on entering and leaving, for the hover image.
    setAttribute(Qt::WA_Hover);
    setToolTip(toolTip);
    setIconBase(iconBase);
}

void TitleBarButton::setIconBase(const QString& iconBase)
{
    iconBase_ = iconBase;
    QIcon icon(iconBase + QStringLiteral(".png"));
    icon.addFile(iconBase + QStringLiteral("_hover.png"), QSize(), QIcon::Active);
    icon.addFile(iconBase + QStringLiteral("_pressed.png"), QSize(), QIcon::Selected);
    setIcon(icon);
}

void TitleBarButton::paintEvent(QPaintEvent* /*event*/)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The style picks the hover image only for raised-on-hover buttons, and none for pressed ones.
    const QIcon::Mode mode = isDown() ? QIcon::Selected : underMouse() ? QIcon::Active : QIcon::Normal;
    option.icon = QIcon(icon().pixmap(iconSize(), mode));
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

} // namespace winframe
