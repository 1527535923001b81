#include "cefclient/render_process_watch.h"

#include "app_global/app_global.h"
#include "ui/main_window_i.h"

#include <pageshell/cef_wgt.h>
#include <toolbox/log/normal_log.h>

#include <QPointer>
#include <QWebEnginePage>
#include <QWidget>

#include <memory>

namespace cefclient {

namespace {

// Whether the page is shown in the main window, whose menu reloads it.
bool inTheMainWindow(const pageshell::BrowserRef& browser)
{
    const ui::CefWgt* widget = ui::CefWgt::fromBrowser(browser);
    const auto* mainWindow = dynamic_cast<const QWidget*>(app_global::mainWindow());
    return widget && mainWindow && widget->window() == mainWindow;
}

} // namespace

void watchRenderProcess(const pageshell::BrowserRef& browser, QWebEnginePage* page)
{
    const std::weak_ptr<pageshell::Browser> weak = browser;
    QPointer<QWebEnginePage> guarded(page);
    // Set while a load of the page's own finishing is still to come after a reload the program made.
    auto reloadedByItself = std::make_shared<bool>(false);
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [reloadedByItself](bool ok) {
        if (ok)
            *reloadedByItself = false;
    });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page,
        [weak, guarded, reloadedByItself](QWebEnginePage::RenderProcessTerminationStatus, int exitCode) {
            const pageshell::BrowserRef browser = weak.lock();
            if (!browser || !guarded)
                return;
            const QString address = guarded->url().toString();
            toolbox::log::NormalLog log(QStringLiteral("warning"), QStringLiteral(__FILE__), __LINE__);
            log << QStringLiteral("the render process of [%1] ended (exit code %2)")
                       .arg(address)
                       .arg(exitCode);
            if (inTheMainWindow(browser)) {
                log << QStringLiteral(": the window's menu reloads it");
                return;
            }
            if (*reloadedByItself) {
                log << QStringLiteral(": it was loaded anew once already and stays as it is");
                return;
            }
            *reloadedByItself = true;
            log << QStringLiteral(": it loads anew");
            browser->Reload();
        });
}

} // namespace cefclient
