#pragma once

#include <winframe/cef_frame_less_dialog.h>

namespace ui {

class CefWgt;

// The settings pages in a fixed-size, window-modal child of the main window; made once and reused.
class SettingsDlg : public winframe::CefFrameLessDialog
{
    Q_OBJECT

public:
    SettingsDlg(const QString& url, QWidget* parent);

    CefWgt* pageView() const { return cefWgt_; }

public slots:
    void resetUrl(QString new_url);
    // Hides the dialog and puts the general page back, so that the next opening starts there.
    void closeSettingsDlg();

private:
    void setUp(const QString& url);

    CefWgt* cefWgt_ = nullptr;
    QString pendingUrl_; // asked for before the engine had made the dialog's browser
};

} // namespace ui
