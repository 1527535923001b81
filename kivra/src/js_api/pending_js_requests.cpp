/*
 * Keeps waiting page replies in one static table keyed by fresh UUID text. Adding and removing
 * happen under the mutex. Completion, failing all and expiry first take entries out under the lock
 * and only then answer each with setResult(success) through sendReplyToFrame, so no frame script
 * runs with the mutex held and each entry is answered at most once.
 */
#include "js_api/pending_js_requests.h"

#include "js_api/reply_script.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QUuid>

#include <vector>

namespace js_api {

namespace {

struct PendingTable
{
    QMutex mutex; // guards entries
    QMap<QString, PendingJsRequest> entries;
};

PendingTable& table()
{
    static PendingTable pending;
    return pending;
}

// Takes the entry by value: it is already out of the table, so the reply it fills is a copy.
void answer(PendingJsRequest entry, bool success)
{
    entry.reply.setResult(success);
    sendReplyToFrame(entry.browser, entry.frameId, entry.document, entry.reply);
}

// Takes out every entry that passes the test, under the lock; they are answered after it.
template <class Test> std::vector<PendingJsRequest> takeIf(Test test)
{
    std::vector<PendingJsRequest> taken;
    QMutexLocker lock(&table().mutex);
    for (auto it = table().entries.begin(); it != table().entries.end();) {
        if (test(it.value())) {
            taken.push_back(it.value());
            it = table().entries.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

} // namespace

QString addPendingJsRequest(const pageshell::BrowserRef& browser, int frameId, const QString& document,
    const toolbox::JsResponseJson& reply, std::chrono::steady_clock::time_point now)
{
    // The id is made before locking to keep the lock short; it has no relation to the page's
    // envelope id.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QMutexLocker lock(&table().mutex);
    table().entries.insert(id, PendingJsRequest { browser, frameId, document, reply, now });
    return id;
}

void removePendingJsRequest(const QString& internalId)
{
    QMutexLocker lock(&table().mutex);
    table().entries.remove(internalId);
}

void completePendingJsRequest(const QString& internalId, bool success)
{
    PendingJsRequest entry;
    {
        QMutexLocker lock(&table().mutex);
        auto it = table().entries.find(internalId);
        if (it == table().entries.end())
            return;
        // Copied and erased inside the lock and answered after it; a second completion for the
        // same id finds nothing and returns.
        entry = it.value();
        table().entries.erase(it);
    }
    answer(entry, success);
}

void failAllPendingJsRequests()
{
    for (const PendingJsRequest& entry : takeIf([](const PendingJsRequest&) { return true; }))
        answer(entry, false);
}

void expirePendingJsRequests(std::chrono::steady_clock::time_point now)
{
    // An entry added at minute 0 survives a sweep at minute 19 and is answered false by the sweep
    // at minute 20, where the difference equals the timeout.
    const auto expired
        = takeIf([now](const PendingJsRequest& entry) { return now - entry.since >= kPendingReplyTimeout; });
    for (const PendingJsRequest& entry : expired)
        answer(entry, false);
}

int pendingJsRequestCount()
{
    QMutexLocker lock(&table().mutex);
    return table().entries.size();
}

} // namespace js_api
