#pragma once

#include "testsupport/hang_bound.h"

#include <QString>
#include <QVariant>

#include <functional>

class QWebEnginePage;

namespace testsupport {

// Processes events until the condition holds or the time is up; the condition's last answer. Without a
// time, only a hang ends the wait: what a test waits for may take long on a busy machine.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kHangBoundMs);
// Runs the script in the page's main world and waits for its result (invalid after the time).
QVariant runJs(QWebEnginePage* page, const QString& script, int timeoutMs = kHangBoundMs);
// The same in another world of the page's top document (a QWebEngineScript world id).
QVariant runJsInWorld(QWebEnginePage* page, quint32 worldId, const QString& script, int timeoutMs = kHangBoundMs);

} // namespace testsupport
