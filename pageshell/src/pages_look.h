#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>

#include <functional>

namespace pageshell {

// More documents that can run a script than any page of the program holds: a look past it counts as a
// close. The bridge's look (bridge_look.js) stops there too.
constexpr int maxLookedDocuments = 1000;
// The bound a look counts documents to: maxLookedDocuments, or the smaller one a test set
// (setLookedDocumentsBoundForTests). GUI thread.
int lookedDocumentsBound();
// More windows than a look through one page visits: those of documents that cannot run a script (a frame
// sandboxed without allow-scripts, and every frame inside it) are not counted above, but each one the
// look reaches costs it a visit, and a page past this counts as a close too. GUI thread.
int lookedWindowsBound();
// How long a page that answered the look with nothing (its document going as a navigation commits) waits
// before it is asked again.
constexpr int lookAskedAgainMs = 50;

// What a look through the other pages of the program found before a call is taken.
struct PagesLook
{
    enum class Outcome {
        // No document the engine parsed before the bridge, and no more documents than the bounds.
        Clear,
        // Such a document, or too many documents: the program closes (address says which).
        Found,
    };
    Outcome outcome = Outcome::Clear;
    QString address;
};

// Has each page run the look script (in the bridge guard's world), which answers [address or '',
// documents counted, windows visited], and calls done once, on the GUI thread, when every page answered.
// documentsSeen are those of the caller's page; the pages' are added to them. A page
// shown by the same render process as the caller cannot answer while that process works for another
// page, and the caller is stopped just as long: the look waits for it as long as it lives, and asks
// again a page that answers nothing while it stays (as during a navigation). A page that goes, or that
// another render process shows by now, can no longer reach the caller and is done with. While the caller
// is gone, done is never called. GUI thread.
void lookThroughPages(const QPointer<QWebEnginePage>& caller, const QList<QPointer<QWebEnginePage>>& pages,
    const QString& lookScript, int documentsSeen, const std::function<void(const PagesLook&)>& done);

} // namespace pageshell
