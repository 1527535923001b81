#pragma once

#include <QColor>
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace winframe {

// The resize zones along a frameless window's edges, in the order the zone rectangles are numbered.
enum Direction {
    EdgeTop = 0,
    EdgeBottom = 1,
    EdgeLeft = 2,
    EdgeRight = 3,
    EdgeTopLeft = 4,
    EdgeBottomLeft = 5,
    EdgeBottomRight = 6,
    EdgeTopRight = 7,
    EdgeNone = 8,
};

// A dialog without the system frame that does the frame's work itself: it draws a title bar and a soft
// shadow edge (a one-pixel line where no compositing manager runs: the shadow needs one, and follows
// when one starts or ends), moves by its title bar, resizes by its edges, maximises by a double click on the
// title bar or by dragging the title bar to the top of the screen (with a preview of the maximised area), and
// restores when the title bar of the maximised window is dragged. The window is four stacked areas
// (title, menu, main, status) that the programs fill; their object names ("head_widget" for the dialog,
// "title_widget", "menu_widget", "main_widget", "status_widget") are what style sheets select.
// GUI thread only.
class FrameLessDialog : public QDialog
{
    Q_OBJECT
public:
    enum LayoutEnum {
        TitleLayout = 0,
        MenuLayout = 1,
        MainLayout = 2,
        StatusLayout = 3,
        AllLayouts = 4, // applyDefaultStyle only
    };

    explicit FrameLessDialog(QWidget* parent = nullptr);
    ~FrameLessDialog() override;

    // Placeholder content for a bare dialog.
    virtual void applyDefaultStyle(LayoutEnum area);
    // Adds the widget with mouse tracking on; when both are given, connects the widget's signal to this
    // dialog's slot (Qt's SIGNAL()/SLOT() string forms).
    virtual void addWidgetToLayout(QWidget* widget, QHBoxLayout* layout, const char* signal, const char* slot,
        Qt::Alignment alignment, int stretch);
    // The same into one of the four areas; unknown areas are ignored.
    virtual void addWidgetToLayout(QWidget* widget, LayoutEnum area, const char* signal, const char* slot,
        Qt::Alignment alignment, int stretch);

    // Sets the title bar's text, centred; does nothing when the title bar was removed.
    void setTile(const QString& title);
    void setEdgeWith(int left, int top, int right, int bottom);
    void setAlphaEdge(bool on);
    void setAlphaEdgeColor(const QColor& color);
    void setEdgeOpacity(float opacity);
    void setCustomResizing(bool on);
    void setDbclickMaxsizing(bool on);
    void setLayoutAlignment(const LayoutEnum& area, const Qt::Alignment& alignment);
    // The zone's rectangle in global coordinates; EdgeNone gives the widget's own rectangle (local).
    QRect getEdgeRect(const Direction& zone) const;

public slots:
    // The plain widget close.
    virtual bool close();

protected slots:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Toggles between maximised and normal.
    virtual void changeMaximized();

protected:
    // Keeps the maximised flag, the margins and the shadow in step with the window state however it
    // changed (the tray's showNormal, the window manager). Derived windows extend it and end in it.
    void changeEvent(QEvent* event) override;

private:
    void updateLayout();
    // The outer margins: the shadow's edge widths, one pixel where no compositing manager could show
    // a shadow, none when maximised.
    void applyEdgeMargins(bool maximized);
    void setComposited(bool composited);
    QHBoxLayout* areaLayout(LayoutEnum area) const;
    QRect titleRect() const;
    void region(const QPoint& globalPos);
    void dragEdge(const QPoint& globalPos);
    void restoreByDrag(const QPoint& globalPos);
    void readyMaxisizing(const QRect& screenGeometry);
    void cancelReadyMaxisizing();
    void setMaximizedState(bool maximized);

    bool pressed_ = false;
    QPoint pressOffset_;
    Direction activeZone_ = EdgeNone;
    QPointer<QHBoxLayout> titleLayout_; // goes with the title bar when a program removes it
    QHBoxLayout* headLayout_ = nullptr;
    QHBoxLayout* menuLayout_ = nullptr;
    QHBoxLayout* mainLayout_ = nullptr;
    QHBoxLayout* statusLayout_ = nullptr;
    QVBoxLayout* outerLayout_ = nullptr;
    bool maximized_ = false;
    QRect restoreGeometry_; // the normal geometry when the window was maximised
    int topEdge_ = 3;
    int rightEdge_ = 3;
    int bottomEdge_ = 3;
    int leftEdge_ = 3;
    QLabel* mainWidget_ = nullptr;
    bool dbclickMaxsizing_ = true;
    bool customResizing_ = true;
    bool previewShown_ = false;
    QWidget* preview_ = nullptr; // a top-level widget of its own, deleted by the destructor
    double edgeOpacity_ = 1.0;
    bool alphaEdge_ = true;
    QColor alphaEdgeColor_ { 0, 0, 0, 255 };
    bool composited_ = true; // a compositing manager shows the shadow's transparency
};

} // namespace winframe
