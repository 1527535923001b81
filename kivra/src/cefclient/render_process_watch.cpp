/*
 * Hooks two signals of one page so that a render process that ended gets one reload through the
 * browser, and a second end before that reload finished is only logged. A shared flag, owned by
 * both lambdas, carries the state between them: the termination handler sets it and a successful
 * loadFinished clears it.
 */
#include "cefclient/render_process_watch.h"

#include <toolbox/log/normal_log.h>

#include <QWebEnginePage>

#include <memory>

namespace cefclient {

void watchRenderProcess(const pageshell::BrowserRef& browser, QWebEnginePage* page)
{
    // Held weakly so that the connection keeps no browser alive; once the browser is gone, a
    // termination is ignored.
    const std::weak_ptr<pageshell::Browser> weak = browser;
    // Set from a reload the program made until a load of the page's own finished.
    auto reloading = std::make_shared<bool>(false);
    // A failed load leaves the flag set, so a later termination is then only logged.
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [reloading](bool ok) {
        if (ok)
            *reloading = false;
    });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page,
        [weak, page, reloading](QWebEnginePage::RenderProcessTerminationStatus, int exitCode) {
            const pageshell::BrowserRef browser = weak.lock();
            if (!browser)
                return;
            toolbox::log::NormalLog log(QStringLiteral("warning"), QStringLiteral(__FILE__), __LINE__);
            log << QStringLiteral("the render process of the page [%1] ended (exit code %2): ")
                       .arg(page->url().toString())
                       .arg(exitCode);
            if (*reloading) {
                log << QStringLiteral("it went again before the page loaded anew, which stays as it is");
                return;
            }
            *reloading = true;
            log << QStringLiteral("the page loads anew");
            browser->Reload();
        });
}

} // namespace cefclient
