/*
 * Fills a FrameLessDialog through chained calls. Each add method either makes a QToolButton
 * showing the pixmap or takes the given widget. It then passes that to the dialog's
 * addWidgetToLayout with an area, the signal and slot to connect, default alignment and 0. Every
 * call returns the builder, so calls chain, and finishBuild returns the dialog pointer the builder
 * was made with. The builder never deletes the dialog.
 */
#include "winframe/frame_less_dialog_builder.h"

#include <QIcon>
#include <QToolButton>

namespace winframe {

FrameLessDialogBuilder::FrameLessDialogBuilder(FrameLessDialog* dialog)
    : dialog_(dialog)
{
}

FrameLessDialogBuilder::~FrameLessDialogBuilder() = default;

FrameLessDialogBuilder& FrameLessDialogBuilder::addButton(
    FrameLessDialog::LayoutEnum area, const QPixmap& pixmap, const char* signal, const char* slot)
{
    // The button is a child of the dialog, so the dialog's object tree deletes it; dialog_ must
    // not be null here.
    auto* button = new QToolButton(dialog_);
    button->setIcon(QIcon(pixmap));
    dialog_->addWidgetToLayout(button, area, signal, slot, Qt::Alignment(), 0);
    return *this;
}

FrameLessDialogBuilder& FrameLessDialogBuilder::addTitle(
    const QPixmap& pixmap, const char* signal, const char* slot)
{
    // Logo, title and controller all add a button to the title area, in call order; the builder
    // test counts three there.
    return addButton(FrameLessDialog::TitleLayout, pixmap, signal, slot);
}

FrameLessDialogBuilder& FrameLessDialogBuilder::addLogo(
    const QPixmap& pixmap, const char* signal, const char* slot)
{
    return addButton(FrameLessDialog::TitleLayout, pixmap, signal, slot);
}

FrameLessDialogBuilder& FrameLessDialogBuilder::addController(
    const QPixmap& pixmap, const char* signal, const char* slot)
{
    return addButton(FrameLessDialog::TitleLayout, pixmap, signal, slot);
}

FrameLessDialogBuilder& FrameLessDialogBuilder::addMenu(
    const QPixmap& pixmap, const char* signal, const char* slot)
{
    return addButton(FrameLessDialog::MenuLayout, pixmap, signal, slot);
}

FrameLessDialogBuilder& FrameLessDialogBuilder::addStatusBar(
    const QPixmap& pixmap, const char* signal, const char* slot)
{
    return addButton(FrameLessDialog::StatusLayout, pixmap, signal, slot);
}

FrameLessDialogBuilder& FrameLessDialogBuilder::addMianWiget(
    QWidget* widget, const char* signal, const char* slot)
{
    // The widget is passed as given; it is not wrapped in a button.
    dialog_->addWidgetToLayout(widget, FrameLessDialog::MainLayout, signal, slot, Qt::Alignment(), 0);
    return *this;
}

FrameLessDialogBuilder& FrameLessDialogBuilder::setLayoutAlignment(
    FrameLessDialog::LayoutEnum area, Qt::Alignment alignment)
{
    dialog_->setLayoutAlignment(area, alignment);
    return *this;
}

FrameLessDialog* FrameLessDialogBuilder::finishBuild() const
{
    return dialog_;
}

} // namespace winframe
