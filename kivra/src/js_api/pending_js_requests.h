#pragma once

#include <pageshell/browser.h>

#include <toolbox/js/js_response_json.h>

#include <QString>

#include <chrono>

// Replies to the page that wait for a later event of the agent: a printed order is answered when the
// agent publishes "systemPrintCompleted" for it. One process-wide table under one mutex; the
// JavaScript API thread adds and removes, the bus subscriber's thread completes, the guardian's thread
// fails every entry when it has to start the agent. No lock is held while a reply runs in its frame.
namespace js_api {

// A print job can wait behind a full queue of the agent (50 receipts of up to 20 s each): an entry
// older than this is answered false, so that a job lost with a dead agent still gets its reply.
constexpr std::chrono::minutes kPendingReplyTimeout { 20 };

struct PendingJsRequest
{
    pageshell::BrowserRef browser;
    int frameId = -1;
    // The calling top document (pageshell::JsCallOrigin::document): the reply goes to it only.
    QString document;
    // The bare envelope {"kvx", "type", "id"} with the page's own id.
    toolbox::JsResponseJson reply { QString(), QString() };
    std::chrono::steady_clock::time_point since;
};

// Stores the entry under a fresh id of its own and returns that id: the agent is asked under it, so a
// page that repeats an id, or sends none, still gets each of its calls answered.
QString addPendingJsRequest(const pageshell::BrowserRef& browser, int frameId, const QString& document,
    const toolbox::JsResponseJson& reply,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
// Removes the entry; an absent id does nothing.
void removePendingJsRequest(const QString& internalId);
// Answers the entry with the outcome and removes it; an id that is not pending changes nothing and
// logs nothing. A document that has gone gets nothing (the log says so).
void completePendingJsRequest(const QString& internalId, bool success);
// Answers false to every entry: the agent that took the jobs was found dead and is started again.
void failAllPendingJsRequests();
// Answers false to every entry that has waited kPendingReplyTimeout or longer at that time.
void expirePendingJsRequests(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
// How many replies wait; for tests and logs.
int pendingJsRequestCount();

} // namespace js_api
