/*
 * Shows an icon and a text side by side, 6 px apart with no margins. setStatus replaces both and
 * records the icon path, so iconPath() reports which icon is showing.
 */
#include "ui/status_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

namespace ui {

StatusButton::StatusButton(const QString& iconPath, const QString& text, QWidget* parent)
    : QWidget(parent)
    , iconLabel_(new QLabel(this))
    , textLabel_(new QLabel(this))
{
    // The widget and both labels share one object name, so a single style-sheet selector styles
    // all three.
    setObjectName(QStringLiteral("status_bar_button"));
    iconLabel_->setObjectName(QStringLiteral("status_bar_button"));
    textLabel_->setObjectName(QStringLiteral("status_bar_button"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(iconLabel_);
    layout->addSpacing(6);
    layout->addWidget(textLabel_);
    setStatus(iconPath, text);
}

void StatusButton::setStatus(const QString& iconPath, const QString& text)
{
    iconPath_ = iconPath;
    // A path that cannot be loaded gives an empty pixmap, while iconPath() still returns the path
    // that was given.
    iconLabel_->setPixmap(QPixmap(iconPath));
    textLabel_->setText(text);
}

QString StatusButton::text() const
{
    return textLabel_->text();
}

} // namespace ui
