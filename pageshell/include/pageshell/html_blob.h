#pragma once

#include <QString>
#include <QUrl>

namespace pageshell {

// The page bridge gives every blob that a page's own document makes of an HTML document (type text/html,
// as the engine keeps it) an address with a mark: a fragment that ends in a keyed hash of the rest of
// the address. Only such a blob may be shown in a frame: the engine parses other blob documents (SVG,
// XML) before the bridge runs in them, so in a sandboxed frame their scripts would run. The key is this
// process's own, made at random; besides this code only the bridge's guard holds it, in a world page
// scripts cannot reach, so a page can neither copy a mark to another blob nor make one.
QString htmlBlobKey();

// The fragment (without '#') that marks the blob address.
QString htmlBlobFragment(const QString& address);

// True for a blob: address that carries its mark.
bool isMarkedHtmlBlob(const QUrl& url);

} // namespace pageshell
