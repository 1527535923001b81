#pragma once

#include <QLabel>

namespace winframe {

// The title bar. It shows the open hand over free title-bar space and the closed hand while pressed
// there, but the arrow over the buttons in it: the dialog installs it as the event filter of every
// widget it adds to the title area, so it knows when one of them is hovered or pressed. Presses on the
// label itself go on to the dialog, which moves the window.
class HoveredLabel : public QLabel
{
    Q_OBJECT
public:
    explicit HoveredLabel(QWidget* parent = nullptr);

protected slots:
    bool eventFilter(QObject* obj, QEvent* event) override;

private:
    void updateCursor();

    bool titleWidgetActive_ = false; // a widget of the title area is hovered or pressed
    bool pressed_ = false;
};

} // namespace winframe
