#pragma once

#include <QString>
#include <QToolButton>

namespace winframe {

// A button of a drawn title bar (menu, minimise, maximise or restore, close). Its icon comes as three
// images of one base path: "<base>.png" at rest, "<base>_hover.png" under the pointer and
// "<base>_pressed.png" while pressed, so that the flat buttons show what the pointer is on. It carries
// the tooltip that names its action. GUI thread only.
class TitleBarButton : public QToolButton
{
    Q_OBJECT
public:
    TitleBarButton(const QString& iconBase, const QString& toolTip, QWidget* parent);

    // Swaps the three images, as the maximise button does when it becomes the restore button.
    void setIconBase(const QString& iconBase);
    QString iconBase() const { return iconBase_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString iconBase_;
};

} // namespace winframe
