#pragma once

#include <pageshell/origin.h>

#include <QString>
#include <QUrl>

#include <mutex>

namespace cefclient {

// The origins whose pages the main program shows and answers, in any frame: the web application's own
// "kivra://dist", the start address's (app_global::startURL) and the one where the start address's first
// load landed after its server's redirects (http to https, a login page). A new start address starts a
// new run: its first load has not begun. Any thread.
class TrustedOrigins
{
public:
    static TrustedOrigins& get();

    bool contains(const pageshell::Origin& origin);
    bool contains(const QUrl& url) { return contains(pageshell::Origin::of(url)); }

    // A main-frame navigation of a page about to start (isRedirect: a server's redirect of a load under
    // way). True when it belongs to the start address's first load, which then goes on wherever it
    // leads: the page's first navigation to the start origin, and each server redirect of that load
    // until it finishes. The origin a redirect leads to is trusted as where that load lands.
    bool followFirstLoad(int browserId, const QUrl& url, bool isRedirect);
    // A page finished a load: the first load, if it was that page's, is over.
    void loadFinished(int browserId);

private:
    enum class FirstLoad { NotStarted, Running, Done };

    TrustedOrigins() = default;
    // Starts over when the start address has changed since. Under mutex_.
    void followStartAddress();

    std::mutex mutex_; // guards the fields below
    QString startUrl_;
    pageshell::Origin start_;
    pageshell::Origin landed_;
    FirstLoad firstLoad_ = FirstLoad::NotStarted;
    int firstLoadBrowser_ = 0;
};

} // namespace cefclient
