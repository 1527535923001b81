#pragma once

#include "page_viewer_if.h"
#include "worker.h"

#include <winframe/cef_frame_less_dialog.h>

class QLabel;

namespace ui {

class CefWgt;

// The launcher's window: a frameless dialog with a light title bar, a close button and one page of the
// launcher's web application, chosen by the type (1 first profile, 2 choosing a profile, 3 a further
// profile). GUI thread.
class MainWindow : public winframe::CefFrameLessDialog, public kivra_launcher::PageViewerIF
{
    Q_OBJECT

public:
    MainWindow(int type, const QRect& rect, QWidget* parent = nullptr);

    bool close() override;
    void show() override;
    QRect frameGeometry() const override;

    // The page address of a window type; empty for an unknown type.
    static QString pageOf(int type);
    // The text invokeError shows for an error kind (a Worker::ErrType, by number) and id; empty for a
    // number that names no kind.
    static QString errorText(int errType, int errId);

public slots:
    void invokeError(kivra_launcher::Worker::ErrType err_type, int err_id);
    void showPage(QString url);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* errorLabel_ = nullptr;
    ui::CefWgt* pageView_ = nullptr;
};

} // namespace ui
