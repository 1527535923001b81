#pragma once

#include <toolbox/utility_structs/js_cef_window_info.h>

#include <QMetaType>
#include <QObject>
#include <QString>

using JsCefWindowInfo = toolbox::utility_structs::JsCefWindowInfo;
Q_DECLARE_METATYPE(JsCefWindowInfo)

namespace ui {

// Opens the web dialogs that pages ask for. Requests come from the JavaScript worker thread; the dialogs
// are made on the GUI thread, where instance() must first be called (runMainWindow does), and are
// destroyed when they close.
class JsCefDlgManger : public QObject
{
    Q_OBJECT

public:
    static JsCefDlgManger* instance();

    // Posts the request and returns true at once; the dialog appears when the GUI thread runs it. Any
    // thread.
    bool showCefDialog(const QString& url, const JsCefWindowInfo& info);

signals:
    void showCefWgtSignal(QString url, JsCefWindowInfo info);

protected slots:
    void closeCefWgt(QWidget* widget);
    void showCefWgt(QString url, JsCefWindowInfo info);

private:
    JsCefDlgManger();
};

} // namespace ui
