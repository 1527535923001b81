#pragma once

#include "pageshell/browser.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWebEnginePage;

namespace pageshell {

class PageshellClient;

// The page's end of the call bridge: the QWebChannel object "kivraBridge". Every page script can call
// it, so everything it receives is checked before it goes on. GUI thread.
class JsBridgeObject : public QObject
{
    Q_OBJECT

public:
    JsBridgeObject(PageshellClient* client, const BrowserRef& browser, QWebEnginePage* page);

public slots:
    // A call: the message name, the arguments as tagged JSON and the calling frame's origin as the page
    // saw it.
    void post(const QString& name, const QString& typedJson, const QString& frameOrigin);
    // A frame document appeared (alive) or went away; frame 1 alive means a new top document.
    void frameState(int frameId, bool alive, const QString& origin);

private:
    QPointer<PageshellClient> client_;
    std::weak_ptr<Browser> browser_;
    QPointer<QWebEnginePage> page_;
};

// Installs the bridge on a new page: the channel and the one document-creation script that declares
// the functions.
void installJsBridge(QWebEnginePage* page, PageshellClient* client, const BrowserRef& browser,
    const QStringList& functionNames);

} // namespace pageshell
