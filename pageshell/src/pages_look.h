#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>

#include <functional>

namespace pageshell {

// More documents than any page of the program holds: a look past it counts as a close. The bridge's look
// (bridge_look.js) stops there too.
constexpr int maxLookedDocuments = 1000;
// How long the other pages have to answer a look. Each answers in a fraction of a second, a page of
// maxLookedDocuments documents in some tens of milliseconds: a page that does not answer in this time
// has its engine hung.
constexpr int lookAnswerMs = 5000;

// What a look through the other pages of the program found before a call is taken.
struct PagesLook
{
    enum class Outcome {
        // No document the engine parsed before the bridge, and no more documents than the bound.
        Clear,
        // Such a document, or too many documents: the program closes (address says which).
        Found,
        // A page did not answer in time: the call is not taken.
        Unanswered,
    };
    Outcome outcome = Outcome::Clear;
    QString address;
};

// Has each page run the look script (in the bridge guard's world), which answers [address or '',
// documents seen], and calls done once, on the GUI thread, when every page answered or lookAnswerMs have
// passed. documentsSeen are those the caller's page holds; the pages' are added to them. A page that goes
// before it answers holds no document any more; one that gives no answer and stays is not answered.
// GUI thread.
void lookThroughPages(const QList<QPointer<QWebEnginePage>>& pages, const QString& lookScript,
    int documentsSeen, const std::function<void(const PagesLook&)>& done);

} // namespace pageshell
