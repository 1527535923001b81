#include "pages_look.h"

#include "js_bridge_page.h"
#include "pageshell/look_bound.h"

#include <QSet>
#include <QTimer>
#include <QVariantList>

#include <memory>

namespace pageshell {
namespace {

int documentsBound = maxLookedDocuments; // GUI thread

// One look on its way: the pages that have not answered yet and the documents counted so far.
struct Look
{
    std::function<void(const PagesLook&)> done;
    QPointer<QWebEnginePage> caller;
    qint64 callerRenderer = 0;
    QString script;
    QSet<QObject*> waiting;
    QList<QMetaObject::Connection> goneWatches;
    int documents = 0;
    bool finished = false;

    void finish(PagesLook::Outcome outcome, const QString& address = QString())
    {
        if (finished)
            return;
        finished = true;
        for (const QMetaObject::Connection& watch : goneWatches)
            QObject::disconnect(watch);
        goneWatches.clear();
        if (caller)
            done(PagesLook { outcome, address });
    }

    // A page is done with: it answered, or it can no longer reach the caller.
    void pageDone(QObject* page)
    {
        if (waiting.remove(page) && waiting.isEmpty())
            finish(PagesLook::Outcome::Clear);
    }

    void answered(const std::shared_ptr<Look>& self, const QPointer<QWebEnginePage>& page, QObject* key,
        const QVariant& answer)
    {
        // The engine answers nothing (an empty value) for a document it is taking down: the page's next
        // document is asked, once the page shows one.
        const QVariantList found = answer.toList();
        if (found.size() != 3) {
            QTimer::singleShot(
                lookAskedAgainMs, page.data(), [self, page, key] { self->ask(self, page, key); });
            return;
        }
        const QString address = found.at(0).toString();
        if (!address.isEmpty()) {
            finish(PagesLook::Outcome::Found, address);
            return;
        }
        documents += found.at(1).toInt();
        if (documents > lookedDocumentsBound()) {
            finish(PagesLook::Outcome::Found,
                QStringLiteral("more than %1 documents").arg(lookedDocumentsBound()));
            return;
        }
        pageDone(key);
    }

    void ask(const std::shared_ptr<Look>& self, const QPointer<QWebEnginePage>& page, QObject* key)
    {
        if (finished)
            return;
        if (!caller) {
            finish(PagesLook::Outcome::Clear);
            return;
        }
        if (!page || page->renderProcessPid() != callerRenderer) {
            pageDone(key);
            return;
        }
        page->runJavaScript(script, bridgeGuardWorld, [self, page, key](const QVariant& answer) {
            if (!self->finished)
                self->answered(self, page, key, answer);
        });
    }
};

} // namespace

int lookedDocumentsBound()
{
    return documentsBound;
}

int lookedWindowsBound()
{
    return 10 * documentsBound;
}

// A bound above the program's would let a page hold more documents than the look can vouch for: only a
// smaller one is taken.
void setLookedDocumentsBoundForTests(int documents)
{
    documentsBound = documents >= 1 && documents < maxLookedDocuments ? documents : maxLookedDocuments;
}

void lookThroughPages(const QPointer<QWebEnginePage>& caller, const QList<QPointer<QWebEnginePage>>& pages,
    const QString& lookScript, int documentsSeen, const std::function<void(const PagesLook&)>& done)
{
    auto look = std::make_shared<Look>();
    look->done = done;
    look->caller = caller;
    look->callerRenderer = caller ? caller->renderProcessPid() : 0;
    look->script = lookScript;
    look->documents = documentsSeen;
    for (const QPointer<QWebEnginePage>& page : pages) {
        if (page)
            look->waiting.insert(page.data());
    }
    if (look->waiting.isEmpty()) {
        look->finish(PagesLook::Outcome::Clear);
        return;
    }
    for (const QPointer<QWebEnginePage>& page : pages) {
        if (!page)
            continue;
        QObject* key = page.data();
        // A page that goes before it answers never answers.
        look->goneWatches << QObject::connect(
            page.data(), &QObject::destroyed, [look, key] { look->pageDone(key); });
        look->ask(look, page, key);
    }
}

} // namespace pageshell
