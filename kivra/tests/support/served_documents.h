#pragma once

#include "loopback_http_server.h"

#include <QByteArray>

namespace kivra_test {

// A document of the given type as a test server sends it, with the header that makes it a sandboxed
// document of opaque origin (scripts allowed) when asked.
LoopbackHttpServer::Response served(const QByteArray& type, const QByteArray& body, bool cspSandbox = false);

// An SVG image that runs the script once it is parsed.
QByteArray svgCalling(const QByteArray& script);
// An XHTML document that runs the script once it is parsed.
QByteArray xhtmlCalling(const QByteArray& script);

// A second of silence as a WAV file: the engine shows it in a media document of its own.
QByteArray silentWave();

} // namespace kivra_test
