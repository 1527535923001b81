#include "pages_look.h"

#include "js_bridge_page.h"

#include <QSet>
#include <QTimer>
#include <QVariantList>

#include <memory>

namespace pageshell {
namespace {

// One look on its way: the pages that have not answered yet and the documents counted so far.
struct Look
{
    std::function<void(const PagesLook&)> done;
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
        done(PagesLook { outcome, address });
    }

    // A page is done with: it answered, or it is gone and holds no document.
    void pageDone(QObject* page)
    {
        if (waiting.remove(page) && waiting.isEmpty())
            finish(PagesLook::Outcome::Clear);
    }

    void answered(QObject* page, const QVariant& answer)
    {
        // The engine answers nothing (an empty value) for a page it is taking down: that page is done with
        // once it is gone, and otherwise the look runs out of time.
        const QVariantList found = answer.toList();
        if (found.size() != 2)
            return;
        const QString address = found.at(0).toString();
        if (!address.isEmpty()) {
            finish(PagesLook::Outcome::Found, address);
            return;
        }
        documents += found.at(1).toInt();
        if (documents > maxLookedDocuments) {
            finish(
                PagesLook::Outcome::Found, QStringLiteral("more than %1 documents").arg(maxLookedDocuments));
            return;
        }
        pageDone(page);
    }
};

} // namespace

void lookThroughPages(const QList<QPointer<QWebEnginePage>>& pages, const QString& lookScript,
    int documentsSeen, const std::function<void(const PagesLook&)>& done)
{
    auto look = std::make_shared<Look>();
    look->done = done;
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
        // A page that goes before it answers may never answer.
        look->goneWatches << QObject::connect(
            page.data(), &QObject::destroyed, [look, key] { look->pageDone(key); });
        page->runJavaScript(lookScript, bridgeGuardWorld, [look, key](const QVariant& answer) {
            if (!look->finished)
                look->answered(key, answer);
        });
    }
    QTimer::singleShot(lookAnswerMs, [look] { look->finish(PagesLook::Outcome::Unanswered); });
}

} // namespace pageshell
