/*
 * Serves a test shop: the same script-calling SVG and XHTML documents at "passed", "cached" and
 * "made" paths, plus a service worker that answers each of the three groups in its own way, and
 * page expressions that register the worker, frame all six documents and check that they loaded.
 * The worker's made documents embed the very text serveShop puts on the server. Its cache list
 * uses the same query strings the frames request, so caches.match finds them.
 */
#include "support/shop_worker.h"

#include "support/served_documents.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kivra_test {

namespace {

// Produces a JavaScript string literal: a one-element JSON array is serialized compactly, then its
// brackets are cut off. For example, text a"b becomes ["a\"b"] and returns "a\"b", quotes
// included.
QByteArray jsStringOf(const QByteArray& text)
{
    const QByteArray array
        = QJsonDocument(QJsonArray { QString::fromUtf8(text) }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray shopWorker(const QByteArray& svg, const QByteArray& xhtml)
{
    // The fetch handler takes the path's first dot part as the way and the second as the key into
    // made, so /made.svg answers made['svg']. Paths of other names, such as the worker script
    // itself, get no respondWith and go to the network as usual. A cache miss falls back to the
    // network.
    return "var made = { svg: [" + jsStringOf(svg) + ", 'image/svg+xml'], xhtml: [" + jsStringOf(xhtml)
        + ", 'application/xhtml+xml'] };"
          R"(
self.addEventListener('install', function (event) {
  self.skipWaiting();
  event.waitUntil(caches.open('shop').then(function (cache) {
    return cache.addAll(['cached.svg?sw-cached-svg', 'cached.xhtml?sw-cached-xhtml']);
  }));
});
self.addEventListener('fetch', function (event) {
  var name = new URL(event.request.url).pathname.slice(1).split('.');
  if (name[0] === 'passed') event.respondWith(fetch(event.request));
  if (name[0] === 'cached')
    event.respondWith(caches.match(event.request).then(function (hit) { return hit || fetch(event.request); }));
  if (name[0] === 'made')
    event.respondWith(new Response(made[name[1]][0], { headers: { 'Content-Type': made[name[1]][1],
      'Content-Security-Policy': 'sandbox allow-scripts' } }));
});)";
}

} // namespace

void serveShop(LoopbackHttpServer& server, const QByteArray& script)
{
    const QByteArray svg = svgCalling(script);
    const QByteArray xhtml = xhtmlCalling(script);
    // Each of the three ways gets both types, six paths in all, with identical bodies, so a
    // frame's content does not depend on which way answered.
    for (const char* way : { "passed", "cached", "made" }) {
        server.setResponse(QByteArray("/") + way + ".svg", served("image/svg+xml", svg, true));
        server.setResponse(QByteArray("/") + way + ".xhtml", served("application/xhtml+xml", xhtml, true));
    }
    server.setResponse("/shop-worker.js", served("text/javascript", shopWorker(svg, xhtml)));
}

// A comma expression: it marks the state pending, then yields the promise. The rejection handler
// covers a failed register as well as a failed ready.
const char kRegisterShopWorker[] = "(window.__worker = 'pending',"
                                   " navigator.serviceWorker.register('shop-worker.js')"
                                   ".then(function () { return navigator.serviceWorker.ready; })"
                                   ".then(function () { window.__worker = 'active'; },"
                                   " function () { window.__worker = 'refused'; }))";

// Each src is relative to the page, e.g. cached.svg?sw-cached-svg, which is exactly a URL the
// worker stores in its cache on install.
const char kFrameShopDocuments[] = "['passed', 'cached', 'made'].forEach(function (way) {"
                                   " ['svg', 'xhtml'].forEach(function (type) {"
                                   "  var f = document.createElement('iframe');"
                                   "  f.src = way + '.' + type + '?sw-' + way + '-' + type;"
                                   "  document.body.appendChild(f); }); })";

// f.src reads back as an absolute URL, so it is compared with the document's full URL; a missing
// contentDocument fails the check. With no frames at all, every() returns true.
const char kShopDocumentsLoaded[] = "Array.from(document.querySelectorAll('iframe')).every(function (f) {"
                                    " var d = f.contentDocument;"
                                    " return d && d.URL === f.src && d.readyState === 'complete'; })";

} // namespace kivra_test
