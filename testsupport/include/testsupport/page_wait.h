#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class QWebEnginePage;

namespace testsupport {

// Processes events until the condition holds or the time is up; the condition's last answer.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);
// Runs the script in the page's main world and waits for its result (invalid after the time).
QVariant runJs(QWebEnginePage* page, const QString& script, int timeoutMs = 20000);
// The same in another world of the page's top document (a QWebEngineScript world id).
QVariant runJsInWorld(QWebEnginePage* page, quint32 worldId, const QString& script, int timeoutMs = 20000);

} // namespace testsupport
