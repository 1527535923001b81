#include "cefclient/client.h"

#include "app_global/app_global.h"
#include "cefclient/cef_initializer.h"
#include "cefclient/context_menu_handler.h"
#include "cefclient/frame_guard.h"
#include "cefclient/net_error_tables.h"
#include "cefclient/render_process_watch.h"
#include "cefclient/trusted_origins.h"

#include <cefapp/page_policy.h>
#include <hostos/sys/desktop.h>
#include <pageshell/cef_wgt.h>
#include <pageshell/js_dialog.h>
#include <toolbox/log/normal_log.h>

#include <QChildEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWidget>

#include <memory>

namespace cefclient {

namespace {

bool isWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The engine's error page names the error in its ".error-code" element.
const char kErrorCodeScript[] = "(function () { var e = document.querySelector('.error-code');"
                                " return e ? e.textContent : ''; })()";

// Backspace outside fields must never leave the page; registered in every frame before its scripts.
const char kBackspaceGuard[]
    = "window.addEventListener('keydown', function (e) {"
      " if (e.keyCode !== 8) return; var t = e.target;"
      " var field = t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName));"
      " if (!field) e.preventDefault(); }, true);";

// The keys and the mouse of one view: F5 and Ctrl+F5 reload when released, Ctrl+J or Shift+J opens the
// developer tools in developer mode, and moving the mouse over the page gives it the keyboard focus.
// Watches the view and the widgets the engine puts inside it. GUI thread.
class ViewInputFilter : public QObject
{
public:
    ViewInputFilter(const pageshell::BrowserRef& browser, QWidget* view)
        : QObject(view)
        , browser_(browser)
    {
        watch(view);
        for (QWidget* child : view->findChildren<QWidget*>())
            watch(child);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                watch(child);
            break;
        case QEvent::MouseMove:
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && !widget->hasFocus()
                && widget->focusPolicy() != Qt::NoFocus && widget->window()->isActiveWindow())
                widget->setFocus(Qt::MouseFocusReason);
            break;
        case QEvent::KeyRelease:
            onKeyRelease(static_cast<QKeyEvent*>(event));
            break;
        default:
            break;
        }
        return false;
    }

private:
    void watch(QWidget* widget)
    {
        widget->installEventFilter(this);
        widget->setMouseTracking(true);
    }

    void onKeyRelease(QKeyEvent* event)
    {
        const pageshell::BrowserRef browser = browser_.lock();
        if (!browser || event->isAutoRepeat())
            return;
        if (event->key() == Qt::Key_F5) {
            if (event->modifiers() & Qt::ControlModifier)
                browser->ReloadIgnoreCache();
            else
                browser->Reload();
        } else if (event->key() == Qt::Key_J
            && (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) && isDeveloperMode()) {
            pageshell::utility::OpenDevtoolsBrowser(browser, app_global::cefInitializer()->GetClient());
        }
    }

    std::weak_ptr<pageshell::Browser> browser_;
};

} // namespace

Client::Client()
{
    SetJsDialogHandler(std::make_shared<pageshell::JSDialogHandler>());
    SetContextMenuHandler(std::make_shared<ContextMenuHandler>());
}

bool Client::IsClosing()
{
    return false;
}

void Client::SetWindowHook(const pageshell::BrowserRef& browser)
{
    QWebEnginePage* page = browser ? browser->page() : nullptr;
    if (!page)
        return;
    page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    cefapp::refuseLogins(page);
    QWebEngineScript guard;
    guard.setName(QStringLiteral("kivra-backspace-guard"));
    guard.setSourceCode(QString::fromLatin1(kBackspaceGuard));
    guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
    guard.setWorldId(QWebEngineScript::MainWorld);
    guard.setRunsOnSubFrames(true);
    page->scripts().insert(guard);
    if (QWidget* view = page->view())
        new ViewInputFilter(browser, view);
    watchRenderProcess(browser, page);
    QPointer<QWebEnginePage> guarded(page);
    const int id = browser->GetIdentifier();
    // The browser widgets follow the loading state through the client's signal.
    const auto report = [this, guarded, id](bool loading) {
        if (guarded)
            emit LoadStateChangedSignal(
                id, loading, guarded->history()->canGoBack(), guarded->history()->canGoForward());
    };
    // Moves inside the page (the application's routes change only the address's fragment) start and
    // finish no load, yet change where the page can go back and forward to: an address change outside a
    // load is reported too. The page was made with its first load under way.
    const auto loading = std::make_shared<bool>(true);
    connect(page, &QWebEnginePage::loadStarted, this, [report, loading] {
        *loading = true;
        report(true);
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this, guarded, report, loading, id](bool ok) {
        *loading = false;
        TrustedOrigins::get().loadFinished(id);
        report(false);
        if (!ok && guarded)
            showErrorPage(guarded);
    });
    connect(page, &QWebEnginePage::urlChanged, this, [report, loading] {
        if (!*loading)
            report(false);
    });
}

bool Client::OnBeforeBrowse(
    const pageshell::BrowserRef& browser, const QUrl& url, bool isMainFrame, bool isRedirect)
{
    // The developer tools load their own page through this hook too.
    if (!cefapp::isAllowedScheme(url.scheme(), cefapp::DevToolsPages::Allowed)) {
        toolbox::log::NormalLog(QStringLiteral("warning"), QStringLiteral(__FILE__), __LINE__)
            << QStringLiteral("blocked a navigation to scheme [%1]").arg(url.scheme());
        return true;
    }
    // Refused here too, before a redirect is followed: the request guard's refusal of a redirect can
    // come only after the request has gone out to the other server.
    if (!isMainFrame)
        return FrameGuard::refuses(url);
    if (!isWebScheme(url.scheme()))
        return false;
    TrustedOrigins& trusted = TrustedOrigins::get();
    if ((browser && trusted.followFirstLoad(browser->GetIdentifier(), url, isRedirect))
        || trusted.contains(url))
        return false;
    hostos::sys::launchDefaultBrowser(url.toString(QUrl::FullyEncoded));
    return true;
}

bool Client::IsTrustedTopDocument(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    return (isWebScheme(scheme) || scheme == QLatin1String("kivra"))
        && TrustedOrigins::get().contains(address);
}

void Client::showErrorPage(QWebEnginePage* page)
{
    const QString failedUrl = page->url().toString();
    // The error page itself failing must not start a loop.
    if (page->url().scheme() == QLatin1String("kivra"))
        return;
    QPointer<QWebEnginePage> guarded(page);
    page->runJavaScript(QString::fromLatin1(kErrorCodeScript), QWebEngineScript::ApplicationWorld,
        [guarded, failedUrl](const QVariant& result) {
            NetError error;
            if (!guarded || !netErrorFromName(result.toString(), error))
                return;
            guarded->load(QUrl(errorPageUrl(error, failedUrl)));
        });
}

} // namespace cefclient
