#pragma once

#include <QString>
#include <QUrl>

namespace pageshell {

// The page bridge adds this fragment to the address of every blob a page's own document makes of an
// HTML document (type text/html). Only such a blob may be shown in a frame: the engine parses other blob
// documents (SVG, XML) before the bridge runs in them, so in a sandboxed frame their scripts would run.
QString htmlBlobFragment();

// True for a blob: address that carries the fragment.
bool isMarkedHtmlBlob(const QUrl& url);

} // namespace pageshell
