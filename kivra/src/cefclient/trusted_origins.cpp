/*
 * Keeps one process-wide set of trusted origins behind a mutex and moves the first load through
 * NotStarted, Running and Done as navigations and finished loads are reported. Each public method
 * calls followStartAddress under the lock first, so a changed start address resets the landed
 * origin and the state before the question is answered.
 */
#include "cefclient/trusted_origins.h"

#include "app_global/app_global.h"

namespace cefclient {

TrustedOrigins& TrustedOrigins::get()
{
    static TrustedOrigins origins;
    return origins;
}

void TrustedOrigins::followStartAddress()
{
    const QString url = app_global::startURL();
    if (url == startUrl_)
        return;
    startUrl_ = url;
    start_ = url.isEmpty() ? pageshell::Origin() : pageshell::Origin::of(QUrl(url));
    landed_ = pageshell::Origin();
    firstLoad_ = FirstLoad::NotStarted;
    firstLoadBrowser_ = 0;
}

bool TrustedOrigins::contains(const pageshell::Origin& origin)
{
    static const pageshell::Origin application = pageshell::Origin::of(QUrl(QStringLiteral("kivra://dist")));
    std::lock_guard<std::mutex> lock(mutex_);
    followStartAddress();
    return origin == application || origin == start_ || origin == landed_;
}

bool TrustedOrigins::followFirstLoad(int browserId, const QUrl& url, bool isRedirect)
{
    std::lock_guard<std::mutex> lock(mutex_);
    followStartAddress();
    switch (firstLoad_) {
    case FirstLoad::NotStarted:
        // Only a non-redirect navigation to the start origin begins the first load; a first
        // navigation elsewhere leaves NotStarted, so a later one to the start origin still begins
        // it.
        if (isRedirect || pageshell::Origin::of(url) != start_)
            return false;
        firstLoad_ = FirstLoad::Running;
        firstLoadBrowser_ = browserId;
        return true;
    case FirstLoad::Running:
        if (browserId != firstLoadBrowser_)
            return false;
        if (!isRedirect) {
            // The page went somewhere else before the first load finished.
            firstLoad_ = FirstLoad::Done;
            return false;
        }
        // Each redirect overwrites landed_: after http to https and then a login page, only the
        // login page's origin stays trusted.
        landed_ = pageshell::Origin::of(url);
        return true;
    case FirstLoad::Done:
        break;
    }
    return false;
}

void TrustedOrigins::loadFinished(int browserId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    followStartAddress();
    if (firstLoad_ == FirstLoad::Running && browserId == firstLoadBrowser_)
        firstLoad_ = FirstLoad::Done;
}

} // namespace cefclient
