#pragma once

#include <winframe/cef_frame_less_dialog.h>
#include <winframe/title_bar_button.h>

namespace ui {

class CefWgt;

// A page that the web application opened in a window of its own, with the same JavaScript API as the
// main window's pages.
class JsCefDlg : public winframe::CefFrameLessDialog
{
    Q_OBJECT

public:
    JsCefDlg(const QString& url, QWidget* parent);

    CefWgt* pageView() const { return cefWgt_; }
    winframe::TitleBarButton* maxButton() const { return maxButton_; }
    bool dbclickMaxsizingOn() const { return dbclickMaxsizing_; }
    void setFixedByPage(bool fixed);

signals:
    void closeWgtSelf(QWidget* wgt);

public slots:
    void resetUrl(QString new_url);

protected slots:
    void changeMaximized() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setUp(const QString& url);

    CefWgt* cefWgt_ = nullptr;
    winframe::TitleBarButton* maxButton_ = nullptr;
    bool dbclickMaxsizing_ = true;
};

} // namespace ui
