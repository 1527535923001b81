#pragma once

#include "winframe/frame_less_dialog.h"

#include <QPixmap>

namespace winframe {

// Fills a frameless dialog area by area; the dialog stays the caller's.
class FrameLessDialogBuilder
{
public:
    explicit FrameLessDialogBuilder(FrameLessDialog* dialog);
    FrameLessDialogBuilder(const FrameLessDialogBuilder&) = default;
    FrameLessDialogBuilder& operator=(const FrameLessDialogBuilder&) = default;
    virtual ~FrameLessDialogBuilder();

    // Each adds a tool button showing the pixmap, its signal connected to the dialog's slot.
    FrameLessDialogBuilder& addTitle(const QPixmap& pixmap, const char* signal, const char* slot);
    FrameLessDialogBuilder& addLogo(const QPixmap& pixmap, const char* signal, const char* slot);
    FrameLessDialogBuilder& addController(const QPixmap& pixmap, const char* signal, const char* slot);
    FrameLessDialogBuilder& addMenu(const QPixmap& pixmap, const char* signal, const char* slot);
    FrameLessDialogBuilder& addStatusBar(const QPixmap& pixmap, const char* signal, const char* slot);
    FrameLessDialogBuilder& addMianWiget(QWidget* widget, const char* signal, const char* slot);
    FrameLessDialogBuilder& setLayoutAlignment(FrameLessDialog::LayoutEnum area, Qt::Alignment alignment);
    FrameLessDialog* finishBuild() const;

private:
    FrameLessDialogBuilder& addButton(
        FrameLessDialog::LayoutEnum area, const QPixmap& pixmap, const char* signal, const char* slot);

    FrameLessDialog* dialog_;
};

} // namespace winframe
