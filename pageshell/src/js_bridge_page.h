#pragma once

#include "pages_look.h"
#include "pageshell/browser.h"
#include "pageshell/js_call.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWebEngineScript>

#include <deque>
#include <memory>

class QWebEnginePage;

namespace pageshell {

class PageshellClient;

// The world of the bridge's guard and its channel, apart from the page's scripts: the program's replies
// to sub-frames run there.
constexpr quint32 bridgeGuardWorld = QWebEngineScript::ApplicationWorld;

// The page's end of the call bridge: the QWebChannel object "kivraBridge", which only the bridge's guard
// reaches (bridge_guard.js, in a world page scripts cannot enter). The guard names a call's document and
// origin from what the engine told it; a call that names none the page has, or a top document of
// another origin than the page's address, is refused and logged. When a document that may have run a
// script of its own could reach the page, every page of the program closes (BridgeClosure): the guard
// looks through its own page before it passes a call on, and here every other page of the program looks
// through its documents before the call is taken, calls of the page taken in the order they came. Every
// call taken in is answered once: handed to the program, or, once the page closed (before, while or
// because its look ran), handed to the program as refused (PageshellClient::OnProcessMessageRefused). GUI
// thread.
class JsBridgeObject : public QObject
{
    Q_OBJECT

public:
    JsBridgeObject(PageshellClient* client, const BrowserRef& browser, QWebEnginePage* page);
    ~JsBridgeObject() override;

public slots:
    // A call: the message name, the arguments as tagged JSON, the calling document's origin as the
    // engine gave it to the top window, and how many documents the guard saw in the page.
    void post(const QString& name, const QString& typedJson, const QString& frameOrigin, int documents);
    // A sub-frame document appeared (alive) or went away.
    void frameState(int frameId, bool alive, const QString& origin);
    // A new top document at the address as the engine gave it to the guard, which says whether it came in
    // answer to a request, and names it (its calls' replies go to it only). True while the page takes calls:
    // after a close, only a page the program trusts (PageshellClient::IsTrustedTopDocument) that answered a
    // request opens it again.
    bool topDocument(const QString& address, bool answeredARequest, const QString& document);
    // A document at the address (as it reported it) and of the origin (as the engine gave it) may have
    // run a script of its own: every page of the program closes.
    void close(const QString& address, const QString& origin);

private:
    // A call that waits for the other pages' look.
    struct HeldCall
    {
        ProcessMessage message;
        bool looked = false;
        PagesLook look;
    };

    // Whether the call names a document the page has: the top document of the page's own origin, or a
    // live sub-frame document.
    bool attributable(int frameId, const QString& frameOrigin) const;
    // Takes the calls at the head of the queue whose look is over.
    void takeLookedCalls();
    void take(ProcessMessage message);
    void closedByTheProgram();
    void refuseHeldCalls();
    // The page's render process went, and its documents with it.
    void renderProcessGone();

    bool closed() const;

    const int browserId_;
    QPointer<PageshellClient> client_;
    std::weak_ptr<Browser> browser_;
    QPointer<QWebEnginePage> page_;
    std::deque<std::shared_ptr<HeldCall>> heldCalls_;
    // The top document that calls come from now, as its guard named it.
    QString document_;
};

// Installs the bridge on a new page: the channel and the one document-creation script that declares
// the functions.
void installJsBridge(QWebEnginePage* page, PageshellClient* client, const BrowserRef& browser,
    const QStringList& functionNames);

} // namespace pageshell
