/*
 * Builds the launcher window. The constructor fills the title bar, sets the geometry, makes types
 * 1 and 3 application-modal and loads the type's page through showPage, which puts a CefWgt in the
 * main layout and routes its JavaScript calls to the JsCallHandler singleton. pageOf and errorText
 * are plain lookups, and the PageViewerIF overrides hand on to the Qt bases, so the Worker can
 * drive the window through the interface alone.
 */
#include "ui/main_window.h"

#include "cef/cef_initializer.h"
#include "cef/js_api/js_call_handler.h"

#include <pageshell/cef_wgt.h>

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <winframe/title_bar_button.h>

namespace ui {

MainWindow::MainWindow(int type, const QRect& rect, QWidget* parent)
    : winframe::CefFrameLessDialog(parent)
{
    setCustomResizing(false);
    addWidgetToLayout(new QLabel(this), TitleLayout, nullptr, nullptr,
        Qt::AlignHCenter | Qt::AlignVCenter | Qt::AlignBottom, 0);
    setTile(QStringLiteral("青禾桌商家版"));
    // The task bar's name for the window, beside the drawn title.
    setWindowTitle(QStringLiteral("青禾桌商家版"));
    // Owned by the layout's widget once added; it takes the free width of the title bar.
    addWidgetToLayout(new QWidget(), TitleLayout, nullptr, nullptr, Qt::AlignCenter, 1);
    auto* closeButton = new winframe::TitleBarButton(
        QStringLiteral(":applicationIcon/images/close"), QStringLiteral("关闭"), this);
    closeButton->setPopupMode(QToolButton::InstantPopup);
    closeButton->setObjectName(QStringLiteral("close_button"));
    // The close button's clicked() reaches close() through the string-based connection that
    // addWidgetToLayout takes; its stretch of 0 leaves the free width to the spacer above, which
    // has 1.
    addWidgetToLayout(closeButton, TitleLayout, SIGNAL(clicked()), SLOT(close()), Qt::AlignRight, 0);
    // Made now but kept hidden: invokeError only sets its text and shows it.
    errorLabel_ = new QLabel(this);
    errorLabel_->hide();
    setEdgeWith(7, 7, 7, 7);
    setEdgeOpacity(0.6f);
    setAlphaEdgeColor(QColor(50, 60, 70, 100));
    setObjectName(QStringLiteral("launcher_widget"));

    setGeometry(rect);
    // Types 1 and 3, both add-profile pages, block input to every other window of the launcher
    // while they are open.
    if (type == 1 || type == 3)
        setWindowModality(Qt::ApplicationModal);
    showPage(pageOf(type));

    // The style sheet is optional: a resource that fails to open leaves the default look.
    QFile styleSheet(QStringLiteral(":applicationQss/login.qss"));
    if (styleSheet.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
}

QString MainWindow::pageOf(int type)
{
    switch (type) {
    case 1:
        return QStringLiteral("kivra://dist/index.html#/login/add?init=true");
    case 2:
        return QStringLiteral("kivra://dist/index.html#/login/select");
    case 3:
        return QStringLiteral("kivra://dist/index.html#/login/add");
    default:
        return QString();
    }
}

QString MainWindow::errorText(int errType, int errId)
{
    using kivra_launcher::Worker;
    // The error id is read only for the two network kinds, where 1 and 3 pick their own texts and
    // any other id gets the general one; ServiceStart has one text for every id.
    switch (errType) {
    case Worker::LauncherNetwork:
        if (errId == 1)
            return QStringLiteral("网络错误：网络未连接。");
        if (errId == 3)
            return QStringLiteral("网络错误：程序可能被其他软件限制访问网络，如360等。");
        return QStringLiteral("网络错误：程序可能无法访问网络。");
    case Worker::ServiceStart:
        return QStringLiteral("系统错误：系统服务无法启动。");
    case Worker::ServiceNetwork:
        if (errId == 1)
            return QStringLiteral("网络错误：网络未连接。");
        if (errId == 3)
            return QStringLiteral("网络错误：Services可能被其他软件限制访问网络，如360等。");
        return QStringLiteral("网络错误：Services可能无法访问网络。");
    }
    return QString();
}

bool MainWindow::close()
{
    // The interface's close ends in the dialog's own close, whose result says whether the window
    // closed.
    return winframe::CefFrameLessDialog::close();
}

void MainWindow::show()
{
    QWidget::show();
}

QRect MainWindow::frameGeometry() const
{
    return QWidget::frameGeometry();
}

void MainWindow::invokeError(kivra_launcher::Worker::ErrType err_type, int err_id)
{
    errorLabel_->setText(errorText(err_type, err_id));
    errorLabel_->show();
}

void MainWindow::showPage(QString url)
{
    // The old page is taken out of this window before it is deleted, so a page switch leaves only
    // the new CefWgt in the main layout.
    if (pageView_) {
        pageView_->setParent(nullptr);
        delete pageView_;
    }
    pageView_ = new ui::CefWgt(url, kivra_launcher::cefInitializer(), this);
    addWidgetToLayout(pageView_, MainLayout, nullptr, nullptr, Qt::Alignment(), 0);
    // Calls from the page reach only the handler singleton; calls the page layer refuses go
    // separately to refuseJsCall.
    pageView_->setJsCallHandler([](const QString& functionName, pageshell::BrowserRef browser, int frameId,
                                    toolbox::JsListRef arguments, const pageshell::JsCallOrigin& origin) {
        kivra_launcher::js_api::JsCallHandler::instance().dispatchJsCall(
            functionName, browser, frameId, arguments, origin);
    });
    pageView_->setJsCallRefusedHandler(
        [](const QString& functionName, pageshell::BrowserRef browser, int frameId,
            toolbox::JsListRef arguments, const pageshell::JsCallOrigin& origin) {
            kivra_launcher::js_api::JsCallHandler::instance().refuseJsCall(
                functionName, browser, frameId, arguments, origin);
        });
    QWidget::show();
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape would close the dialog, leaving the launcher without its window.
    if (event->key() == Qt::Key_Escape)
        return;
    winframe::CefFrameLessDialog::keyPressEvent(event);
}

} // namespace ui
