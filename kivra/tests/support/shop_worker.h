#pragma once

#include "loopback_http_server.h"

#include <QByteArray>

namespace kivra_test {

// The service worker of an offline-ready shop at /shop-worker.js of the server, and the documents it
// answers, each of them a document that runs the script and comes with a CSP sandbox header: one SVG
// and one XHTML document (passed.svg, passed.xhtml, ...) for each way the worker answers: passed
// through from the network, from Cache Storage (filled when it was installed) and made by the worker
// itself. The server has each document too, so that it loads the same way without the worker.
void serveShop(LoopbackHttpServer& server, const QByteArray& script);

// Page scripts of the shop's start page, each an expression.
// Registers the worker and sets window.__worker to "active" once it runs, or to "refused"; a promise
// settled then.
extern const char kRegisterShopWorker[];
// Frames the documents, with the query "sw-<way>-<type>" each.
extern const char kFrameShopDocuments[];
// True once each frame shows the document of its own address, loaded to its end (a frame the page
// bridge stopped fires no load event).
extern const char kShopDocumentsLoaded[];

} // namespace kivra_test
