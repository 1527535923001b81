#pragma once

#include <QObject>

class QWidget;

namespace winframe {

// What the frameless windows need to know of the X desktop they are shown on, over a connection of
// their own to the display Qt uses ($DISPLAY). On other platforms (Qt's offscreen one in the tests) the
// desktop counts as composited and nothing is marked. GUI thread only.
class X11Desktop : public QObject
{
    Q_OBJECT
public:
    // The process's one instance; made on first use, after the application object.
    static X11Desktop* instance();
    ~X11Desktop() override;

    // Whether a compositing manager runs: it owns the selection _NET_WM_CM_S<screen> of the screen. Only
    // then does a window's transparent area show what lies below it; without one it shows black.
    bool compositing() const { return compositing_; }

    // Keeps the top-level widget's window out of the task bar and the pager (the window manager's
    // _NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER), each time it is shown: for the helper windows and the
    // windows owned by another window, which on the desktop the design comes from never get a task bar
    // button of their own.
    void keepOutOfTaskbar(QWidget* window);

signals:
    // A compositing manager started or ended.
    void compositingChanged(bool compositing);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    X11Desktop();
    bool connectToDisplay();
    void readEvents();
    void readQueuedLater();
    void updateCompositing();
    void markSkipTaskbar(unsigned int window, bool mapped);

    struct Connection;
    Connection* x_ = nullptr;
    bool compositing_ = true;
};

} // namespace winframe
