/*
 * Draws its own window frame: a frameless, translucent dialog whose outer vertical layout stacks a
 * title, a menu, a main and a status area, each with a horizontal layout that callers fill through
 * addWidgetToLayout(). Mouse handlers share pressed_, activeZone_ and pressOffset_ to pick one
 * mode per move: hovering picks a resize zone and cursor, dragging an edge resizes, and dragging
 * the title moves the window. A title drag to the screen's top edge shows a preview that becomes a
 * maximise on release, and dragging a maximised window restores it. Margins and the painted shadow
 * follow maximized_ and whether the desktop composites.
 */
#include "winframe/frame_less_dialog.h"

#include "hovered_label.h"
#include "x11_desktop.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace winframe {

namespace {

// How close to the screen's top edge a dragged title bar asks for the maximise preview.
constexpr int kMaximizeSnapDistance = 3;
// The preview's inset from the screen's edges.
constexpr int kPreviewInset = 7;
// The edge of a window on a desktop that cannot show a shadow.
constexpr int kPlainEdge = 1;

// Pairs an edge zone with the cursor that region() shows over it; region() takes the first entry
// of kZoneCursors whose rectangle holds the pointer.
struct ZoneCursor
{
    Direction zone;
    Qt::CursorShape cursor;
};

// Corners first, so that a point in a corner and an edge zone at once resizes both sides.
constexpr ZoneCursor kZoneCursors[] = {
    { EdgeTopLeft, Qt::SizeFDiagCursor },
    { EdgeBottomRight, Qt::SizeFDiagCursor },
    { EdgeBottomLeft, Qt::SizeBDiagCursor },
    { EdgeTopRight, Qt::SizeBDiagCursor },
    { EdgeLeft, Qt::SizeHorCursor },
    { EdgeRight, Qt::SizeHorCursor },
    { EdgeTop, Qt::SizeVerCursor },
    { EdgeBottom, Qt::SizeVerCursor },
};

// These four tests let dragEdge() handle a corner as two sides: EdgeTopLeft passes movesLeft() and
// movesTop(), so both the left and the top side follow the pointer.
bool movesLeft(Direction zone)
{
    return zone == EdgeLeft || zone == EdgeTopLeft || zone == EdgeBottomLeft;
}

bool movesRight(Direction zone)
{
    return zone == EdgeRight || zone == EdgeTopRight || zone == EdgeBottomRight;
}

bool movesTop(Direction zone)
{
    return zone == EdgeTop || zone == EdgeTopLeft || zone == EdgeTopRight;
}

bool movesBottom(Direction zone)
{
    return zone == EdgeBottom || zone == EdgeBottomLeft || zone == EdgeBottomRight;
}

// Full colour at 0.1 and a third of its alpha at 0.3, by integer division (alpha 100 gives 33),
// then transparent at the far end.
template <typename Gradient> void setShadowStops(Gradient& gradient, const QColor& color)
{
    QColor faded = color;
    faded.setAlpha(color.alpha() / 3);
    gradient.setColorAt(0.1, color);
    gradient.setColorAt(0.3, faded);
    gradient.setColorAt(1.0, QColor(0, 0, 0, 0));
}

} // namespace

// The order matters: updateLayout() applies the edge margins, which read composited_, so it must
// run after composited_ is set.
FrameLessDialog::FrameLessDialog(QWidget* parent)
    : QDialog(parent)
{
    // A dialog with a parent keeps its own window instead of becoming a child widget of the parent.
    const Qt::WindowFlags type = parent ? Qt::Dialog : Qt::Window;
    // The system menu and minimise hints stay set although the frame is gone, so the window
    // manager still offers those actions.
    setWindowFlags(type | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setMouseTracking(true);
    // Leaves the margins around the areas transparent, so the shadow drawn in paintEvent() is all
    // that shows there.
    setAttribute(Qt::WA_TranslucentBackground);

    // A parentless tool window is a top-level window of its own, so it can cover the whole screen;
    // the destructor deletes it, since no parent does.
    preview_ = new QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint);
    preview_->setWindowOpacity(0.3);
    preview_->setAttribute(Qt::WA_TranslucentBackground);
    // Without a fill the translucent preview would show nothing at all.
    preview_->setAutoFillBackground(true);
    // The preview is shown only while a title drag sits at the screen's top edge (see
    // readyMaxisizing()).
    preview_->hide();

    X11Desktop* desktop = X11Desktop::instance();
    desktop->keepOutOfTaskbar(preview_);
    // A window owned by another gets no task bar button of its own.
    if (parent)
        desktop->keepOutOfTaskbar(this);
    // Compositing can start or stop while the program runs; setComposited() then redoes the
    // margins and repaints.
    composited_ = desktop->compositing();
    connect(desktop, &X11Desktop::compositingChanged, this, &FrameLessDialog::setComposited);

    updateLayout();
}

FrameLessDialog::~FrameLessDialog()
{
    delete preview_;
}

void FrameLessDialog::updateLayout()
{
    // The areas get object names so that they can be found again by name: setTile() looks up
    // "title_widget" and the derived dialog looks up "main_widget".
    setObjectName(QStringLiteral("head_widget"));

    outerLayout_ = new QVBoxLayout(this);
    outerLayout_->setSpacing(0);
    applyEdgeMargins(maximized_);

    headLayout_ = new QHBoxLayout;
    headLayout_->setContentsMargins(0, 0, 0, 0);
    headLayout_->setSpacing(0);

    // The title label holds the title layout and serves as event filter for each widget added to
    // the title area.
    auto* title = new HoveredLabel(this);
    title->setObjectName(QStringLiteral("title_widget"));
    titleLayout_ = new QHBoxLayout(title);
    headLayout_->addWidget(title);

    auto* menu = new QWidget(this);
    menu->setObjectName(QStringLiteral("menu_widget"));
    menuLayout_ = new QHBoxLayout(menu);

    // The main area is a QLabel, so a pixmap can be shown in it; the derived dialog puts
    // screenshots there.
    mainWidget_ = new QLabel(this);
    mainWidget_->setObjectName(QStringLiteral("main_widget"));
    mainWidget_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mainLayout_ = new QHBoxLayout(mainWidget_);

    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("status_widget"));
    statusLayout_ = new QHBoxLayout(status);

    // Each area's content fills the area edge to edge, with no gaps between its widgets.
    for (QHBoxLayout* layout : { titleLayout_.data(), menuLayout_, mainLayout_, statusLayout_ }) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    // With tracking on, moves without a pressed button are delivered too, so region() can keep the
    // resize cursor current over every area.
    for (QWidget* area : { static_cast<QWidget*>(title), menu, static_cast<QWidget*>(mainWidget_), status })
        area->setMouseTracking(true);

    // Only the main area has a stretch factor, so it takes all spare height while the other areas
    // keep their preferred size.
    outerLayout_->addLayout(headLayout_, 0);
    outerLayout_->addWidget(menu, 0);
    outerLayout_->addWidget(mainWidget_, 1);
    outerLayout_->addWidget(status, 0);
}

// AllLayouts has no single layout and gives nullptr, which the callers treat as a request to do
// nothing.
QHBoxLayout* FrameLessDialog::areaLayout(LayoutEnum area) const
{
    switch (area) {
    case TitleLayout:
        return titleLayout_;
    case MenuLayout:
        return menuLayout_;
    case MainLayout:
        return mainLayout_;
    case StatusLayout:
        return statusLayout_;
    case AllLayouts:
        break;
    }
    return nullptr;
}

// Fills areas with sample content; each call adds new widgets, so a second call for an area
// doubles its content. AllLayouts runs the four single areas in turn.
void FrameLessDialog::applyDefaultStyle(LayoutEnum area)
{
    switch (area) {
    case TitleLayout: {
        addWidgetToLayout(
            new QLabel(QStringLiteral("~"), this), TitleLayout, nullptr, nullptr, Qt::Alignment(), 0);
        auto* name = new QLabel(QStringLiteral("uzu me"), this);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        addWidgetToLayout(name, TitleLayout, nullptr, nullptr, Qt::Alignment(), 0);
        const struct
        {
            QStyle::StandardPixmap icon;
            const char* slot;
        } buttons[] = {
            { QStyle::SP_TitleBarMinButton, SLOT(showMinimized()) },
            { QStyle::SP_TitleBarMaxButton, SLOT(showMaximized()) },
            { QStyle::SP_TitleBarCloseButton, SLOT(close()) },
        };
        // The three title buttons call the dialog's own minimise, maximise and close slots through
        // the string-based connect in addWidgetToLayout().
        for (const auto& button : buttons) {
            auto* tool = new QToolButton(this);
            tool->setIcon(style()->standardIcon(button.icon));
            addWidgetToLayout(tool, TitleLayout, SIGNAL(clicked()), button.slot, Qt::AlignRight, 0);
        }
        break;
    }
    case MenuLayout: {
        auto* bar = new QWidget(this);
        auto* barLayout = new QHBoxLayout(bar);
        barLayout->setContentsMargins(0, 0, 0, 0);
        const struct
        {
            QString text;
            QStringList actions;
        } menus[] = {
            { QStringLiteral("file"),
                { QStringLiteral("refresh"), QStringLiteral("stop"), QStringLiteral("back"),
                    QStringLiteral("ward") } },
            { QStringLiteral("config"),
                { QStringLiteral("printer"), QStringLiteral("add printer"), QStringLiteral("add printer") } },
            { QStringLiteral("about"), {} },
        };
        // Only entries with actions get a drop-down menu, opened on the first click; "about" stays
        // a plain button.
        for (const auto& entry : menus) {
            auto* tool = new QToolButton(bar);
            tool->setText(entry.text);
            if (!entry.actions.isEmpty()) {
                auto* menu = new QMenu(tool);
                for (const QString& action : entry.actions)
                    menu->addAction(action);
                tool->setMenu(menu);
                tool->setPopupMode(QToolButton::InstantPopup);
            }
            barLayout->addWidget(tool);
        }
        addWidgetToLayout(bar, MenuLayout, nullptr, nullptr, Qt::AlignTop, 0);
        break;
    }
    case MainLayout: {
        // Created without a parent; adding it to the main layout reparents it to the main area's
        // label.
        auto* content = new QDialog;
        content->setStyleSheet(QStringLiteral("background-color:rbg(100, 20, 200);"));
        addWidgetToLayout(content, MainLayout, nullptr, nullptr, Qt::Alignment(), 0);
        break;
    }
    case StatusLayout:
        addWidgetToLayout(
            new QLabel(QStringLiteral("Running"), this), StatusLayout, nullptr, nullptr, Qt::Alignment(), 0);
        break;
    case AllLayouts:
        for (LayoutEnum each : { TitleLayout, MenuLayout, MainLayout, StatusLayout })
            applyDefaultStyle(each);
        break;
    }
}

// A null widget or layout leaves everything unchanged. The connection is made only when both
// signal and slot are given, with the dialog as receiver.
void FrameLessDialog::addWidgetToLayout(QWidget* widget, QHBoxLayout* layout, const char* signal,
    const char* slot, Qt::Alignment alignment, int stretch)
{
    if (!widget || !layout)
        return;
    // Keeps moves over the new widget reaching region(), as for the areas themselves.
    widget->setMouseTracking(true);
    layout->addWidget(widget, stretch, alignment);
    if (signal && slot)
        connect(widget, signal, this, slot);
}

// Same as the layout overload, but names the area; AllLayouts and unknown areas add nothing.
void FrameLessDialog::addWidgetToLayout(QWidget* widget, LayoutEnum area, const char* signal,
    const char* slot, Qt::Alignment alignment, int stretch)
{
    QHBoxLayout* layout = areaLayout(area);
    if (!layout || !widget)
        return;
    addWidgetToLayout(widget, layout, signal, slot, alignment, stretch);
    if (area == TitleLayout && titleLayout_->parentWidget()) {
        // The title bar shows the arrow while one of its widgets is under the pointer; it learns that
        // from the widget's hover events.
        widget->setAttribute(Qt::WA_Hover);
        widget->installEventFilter(titleLayout_->parentWidget());
    }
}

bool FrameLessDialog::close()
{
    return QDialog::close();
}

// Without a QLabel child named "title_widget" the call does nothing; the text is centred in the
// title label.
void FrameLessDialog::setTile(const QString& title)
{
    auto* label = findChild<QLabel*>(QStringLiteral("title_widget"));
    if (!label)
        return;
    label->setText(title);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

// These four widths serve at once as layout margins (composited and not maximised), as the depth
// of the resize zones in getEdgeRect() and as the shadow's width in paintEvent().
void FrameLessDialog::setEdgeWith(int left, int top, int right, int bottom)
{
    leftEdge_ = left;
    topEdge_ = top;
    rightEdge_ = right;
    bottomEdge_ = bottom;
    applyEdgeMargins(maximized_);
}

// This setter and the next four only store the value; the change takes effect at the next paint or
// mouse event.
void FrameLessDialog::setAlphaEdge(bool on)
{
    alphaEdge_ = on;
}

void FrameLessDialog::setAlphaEdgeColor(const QColor& color)
{
    alphaEdgeColor_ = color;
}

void FrameLessDialog::setEdgeOpacity(float opacity)
{
    edgeOpacity_ = opacity;
}

void FrameLessDialog::setCustomResizing(bool on)
{
    customResizing_ = on;
}

void FrameLessDialog::setDbclickMaxsizing(bool on)
{
    dbclickMaxsizing_ = on;
}

void FrameLessDialog::setLayoutAlignment(const LayoutEnum& area, const Qt::Alignment& alignment)
{
    if (QHBoxLayout* layout = areaLayout(area))
        layout->setAlignment(alignment);
}

// Gives a zone's rectangle in global coordinates. Example: a window at (100,100) sized 400x300
// with every edge 10 gives tl (100,100), br (499,399), EdgeTop (110,100)-(489,110) and EdgeTopLeft
// (100,100)-(110,110); neighbouring zones share a border line, which is why kZoneCursors lists
// corners first.
QRect FrameLessDialog::getEdgeRect(const Direction& zone) const
{
    const QPoint tl = mapToGlobal(rect().topLeft());
    const QPoint br = mapToGlobal(rect().bottomRight());
    const int l = leftEdge_;
    const int t = topEdge_;
    const int r = rightEdge_;
    const int b = bottomEdge_;
    auto corners = [](int left, int top, int right, int bottom) {
        return QRect(QPoint(left, top), QPoint(right, bottom));
    };
    switch (zone) {
    case EdgeTop:
        return corners(tl.x() + l, tl.y(), br.x() - r, tl.y() + t);
    case EdgeBottom:
        return corners(tl.x() + l, br.y() - b, br.x() - r, br.y());
    case EdgeLeft:
        return corners(tl.x(), tl.y() + t, tl.x() + l, br.y() - b);
    case EdgeRight:
        return corners(br.x() - r, tl.y() + t, br.x(), br.y() - b);
    case EdgeTopLeft:
        return corners(tl.x(), tl.y(), tl.x() + l, tl.y() + t);
    case EdgeBottomLeft:
        return corners(tl.x(), br.y() - b, tl.x() + l, br.y());
    case EdgeBottomRight:
        return corners(br.x() - r, br.y() - b, br.x(), br.y());
    case EdgeTopRight:
        return corners(br.x() - r, tl.y(), br.x(), tl.y() + t);
    case EdgeNone:
        break;
    }
    return rect();
}

QRect FrameLessDialog::titleRect() const
{
    // The title bar widget's own rectangle: its layout's rectangle is empty from the moment a title-bar
    // widget changes (a new icon on the max button) until that layout is redone, which can be after the
    // next double click.
    if (!titleLayout_ || !titleLayout_->parentWidget())
        return QRect();
    return titleLayout_->parentWidget()->geometry();
}

// Runs only while no button is pressed; it sets activeZone_, which mousePressEvent() and
// dragEdge() read afterwards.
void FrameLessDialog::region(const QPoint& globalPos)
{
    if (!customResizing_)
        return;
    activeZone_ = EdgeNone;
    if (maximized_) {
        // A resize cursor from before the window was maximised would promise a resize that never comes.
        setCursor(Qt::ArrowCursor);
        return;
    }
    for (const ZoneCursor& entry : kZoneCursors) {
        if (getEdgeRect(entry.zone).contains(globalPos)) {
            activeZone_ = entry.zone;
            setCursor(entry.cursor);
            return;
        }
    }
    setCursor(Qt::ArrowCursor);
}

// Called for each move while a button is pressed on a zone. Left and top stop at the minimum size:
// with br.x() 499, a minimum width of 200 and the pointer at x 350, 150 is not above 200, so the
// left side goes to 300 and the width is 200. Right and bottom follow the pointer, one pixel short
// of it.
void FrameLessDialog::dragEdge(const QPoint& globalPos)
{
    if (!customResizing_)
        return;
    const QPoint tl = mapToGlobal(rect().topLeft());
    const QPoint br = mapToGlobal(rect().bottomRight());
    QRect target(tl, br);
    // The far side stays put while the near one stops where the window reaches its minimum size.
    if (movesLeft(activeZone_)) {
        if (br.x() - globalPos.x() + 1 > minimumWidth())
            target.setLeft(globalPos.x());
        else
            target.setLeft(br.x() - minimumWidth() + 1);
    }
    if (movesTop(activeZone_)) {
        if (br.y() - globalPos.y() + 1 > minimumHeight())
            target.setTop(globalPos.y());
        else
            target.setTop(br.y() - minimumHeight() + 1);
    }
    if (movesRight(activeZone_))
        target.setRight(globalPos.x() - 1);
    if (movesBottom(activeZone_))
        target.setBottom(globalPos.y() - 1);
    setGeometry(target);
}

// pressOffset_ is the pointer's offset from the window's top-left and is taken only off the edge
// zones; the title-drag test in mouseMoveEvent() compares it with titleRect(). Right presses are
// swallowed and never reach QDialog.
void FrameLessDialog::mousePressEvent(QMouseEvent* event)
{
    switch (event->button()) {
    case Qt::LeftButton:
        pressed_ = true;
        if (activeZone_ == EdgeNone)
            pressOffset_ = event->globalPos() - frameGeometry().topLeft();
        break;
    case Qt::RightButton:
        break;
    default:
        QDialog::mousePressEvent(event);
        break;
    }
}

// Three modes: hover updates the zone, a press on a zone resizes, and a press inside the title
// rectangle moves the window. A press elsewhere does neither.
void FrameLessDialog::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->globalPos();
    if (!pressed_) {
        region(pos);
    } else if (activeZone_ != EdgeNone) {
        dragEdge(pos);
    } else if (titleRect().contains(pressOffset_)) {
        // The pointer can be outside every screen, and screenAt() then gives null; the dialog's
        // own screen stands in.
        QScreen* screenUnder = QGuiApplication::screenAt(pos);
        if (!screenUnder)
            screenUnder = screen();
        if (pos.y() <= screenUnder->geometry().top() + kMaximizeSnapDistance && !maximized_)
            readyMaxisizing(screenUnder->geometry());
        else
            cancelReadyMaxisizing();

        if (maximized_)
            restoreByDrag(pos);
        else
            move(pos - pressOffset_);
        event->accept();
    }
    QDialog::mouseMoveEvent(event);
}

// Reads the maximised frame before changeMaximized() changes it. Example: frame 0..1919, pointer
// at x 960 and a normal width of 800 give a share of about 0.5 and x = 960 - 400 = 560.
// pressOffset_ is then taken again, so later moves keep the pointer on that spot of the title.
void FrameLessDialog::restoreByDrag(const QPoint& globalPos)
{
    const QSize normal = normalGeometry().size();
    const int x0 = frameGeometry().left();
    const int x1 = frameGeometry().right();
    const int offsetY = pressOffset_.y();

    changeMaximized();
    resize(normal);
    // The pointer keeps its relative place along the title bar.
    const float share = static_cast<float>(globalPos.x() - x0) / static_cast<float>(x1 - x0);
    const int x = globalPos.x() - static_cast<int>(share * static_cast<float>(normal.width()));
    const int y = globalPos.y() - topEdge_ - offsetY - 1;
    move(x, y);
    pressOffset_ = globalPos - frameGeometry().topLeft();
}

// Only the left button counts. A preview still shown turns into a maximise, and the resize cursor
// is dropped; activeZone_ is reset by the next region() call.
void FrameLessDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = false;
    if (previewShown_) {
        cancelReadyMaxisizing();
        changeMaximized();
    }
    if (activeZone_ != EdgeNone) {
        if (mouseGrabber() == this)
            releaseMouse();
        setCursor(Qt::ArrowCursor);
    }
}

// event->pos() and titleRect() are both in the dialog's coordinates, so the test needs no mapping.
void FrameLessDialog::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (titleRect().contains(event->pos()) && dbclickMaxsizing_ && customResizing_)
        changeMaximized();
}

// Repeated calls during one drag show the preview once. It lies 7 pixels inside the screen: a
// 1920x1080 screen at the origin gives a preview of 1906x1066 at (7,7).
void FrameLessDialog::readyMaxisizing(const QRect& screenGeometry)
{
    if (previewShown_ || !customResizing_)
        return;
    previewShown_ = true;
    preview_->setGeometry(
        screenGeometry.adjusted(kPreviewInset, kPreviewInset, -kPreviewInset, -kPreviewInset));
    preview_->show();
}

void FrameLessDialog::cancelReadyMaxisizing()
{
    previewShown_ = false;
    preview_->hide();
}

// The margins change before the window does, so the layout fits the new geometry at once.
// changeEvent() also reaches setMaximizedState(), which returns early once both agree on
// maximized_.
void FrameLessDialog::changeMaximized()
{
    if (maximized_) {
        applyEdgeMargins(false);
        showNormal();
        maximized_ = false;
    } else {
        applyEdgeMargins(true);
        showMaximized();
        maximized_ = true;
    }
    update();
}

// Catches maximise and restore done by the window manager or the system menu, which bypass
// changeMaximized().
void FrameLessDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange)
        setMaximizedState(windowState().testFlag(Qt::WindowMaximized));
    QDialog::changeEvent(event);
}

void FrameLessDialog::setMaximizedState(bool maximized)
{
    if (maximized == maximized_)
        return;
    maximized_ = maximized;
    applyEdgeMargins(maximized);
    if (maximized) {
        // Remembered so that a restore can ask again for the size from before the maximise.
        restoreGeometry_ = normalGeometry();
    } else {
        // The margins change the minimum size, which reaches the window manager together with the
        // window's size as Qt knows it: still the maximised one until the window manager has restored
        // the window, and some window managers (icewm) then keep that size. Asking for the size from
        // before the maximise at once sends that one along instead.
        if (isVisible() && !isMinimized() && restoreGeometry_.isValid())
            setGeometry(restoreGeometry_);
    }
    update();
}

// Maximised: no margins. Composited: the edge widths, filled by the shadow. Otherwise a single
// pixel, matching the line paintEvent() draws then.
void FrameLessDialog::applyEdgeMargins(bool maximized)
{
    if (maximized)
        outerLayout_->setContentsMargins(0, 0, 0, 0);
    else if (composited_)
        outerLayout_->setContentsMargins(leftEdge_, topEdge_, rightEdge_, bottomEdge_);
    else
        outerLayout_->setContentsMargins(kPlainEdge, kPlainEdge, kPlainEdge, kPlainEdge);
}

void FrameLessDialog::setComposited(bool composited)
{
    if (composited == composited_)
        return;
    composited_ = composited;
    applyEdgeMargins(maximized_);
    update();
}

// Both branches paint only when not maximised, and QDialog's own paint always follows.
void FrameLessDialog::paintEvent(QPaintEvent* event)
{
    if (!composited_ && !maximized_) {
        // Without a compositing manager a transparent pixel shows black, not the desktop: no shadow,
        // a plain line in the shadow's colour instead.
        QPainter painter(this);
        // Source mode writes the line's pixels as they are, and the pen drops the colour's alpha,
        // so the line comes out fully opaque.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setPen(QColor(alphaEdgeColor_.red(), alphaEdgeColor_.green(), alphaEdgeColor_.blue()));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    } else if (alphaEdge_ && !maximized_) {
        QPainter painter(this);
        painter.setOpacity(edgeOpacity_);
        painter.setPen(Qt::NoPen);
        // DestinationOver paints beneath what is already there, so the shadow never covers pixels
        // that are painted already.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);

        const int w = width();
        const int h = height();
        const int l = leftEdge_;
        const int t = topEdge_;
        const int r = rightEdge_;
        const int b = bottomEdge_;

        // Side strips fade from the content's border outwards.
        const struct
        {
            QRect area;
            QPointF from;
            QPointF to;
        } sides[] = {
            { QRect(QPoint(0, t), QPoint(l, h - b)), QPointF(l, t), QPointF(0, t) },
            { QRect(QPoint(l, 0), QPoint(w - r, t)), QPointF(w - r, t), QPointF(w - r, 0) },
            { QRect(QPoint(w - r, t), QPoint(w, h - b)), QPointF(w - r, t), QPointF(w, t) },
            { QRect(QPoint(l, h - b), QPoint(w - r, h)), QPointF(l, h - b), QPointF(l, h) },
        };
        // Each strip is full colour at its inner border and fades outwards: with a left edge of
        // 10, full colour near x 9, a third of the alpha near x 7 and nothing at x 0.
        for (const auto& side : sides) {
            QLinearGradient gradient(side.from, side.to);
            setShadowStops(gradient, alphaEdgeColor_);
            painter.fillRect(side.area, gradient);
        }

        // Corners fade around the content's corner.
        const struct
        {
            QRect area;
            QPointF centre;
            qreal radius;
        } corners[] = {
            { QRect(QPoint(-1, -1), QPoint(l - 1, t - 1)), QPointF(l, t), qreal(l) },
            { QRect(QPoint(w - r + 1, -1), QPoint(w + 1, t - 1)), QPointF(w - r, t), qreal(r) },
            { QRect(QPoint(-1, h - b + 1), QPoint(l - 1, h + 1)), QPointF(l, h - b), qreal(l) },
            { QRect(QPoint(w - r + 1, h - b + 1), QPoint(w + 1, h + 1)), QPointF(w - r, h - b), qreal(r) },
        };
        // Each radial gradient centres on a corner of the content with the left or right edge
        // width as radius; the fill rectangles reach one pixel past the widget's border.
        for (const auto& corner : corners) {
            QRadialGradient gradient(corner.centre, corner.radius);
            setShadowStops(gradient, alphaEdgeColor_);
            painter.fillRect(corner.area, gradient);
        }
    }
    QDialog::paintEvent(event);
}

} // namespace winframe
