/*
 * Blocks a test on the Qt event loop: waitUntil runs processEvents until a condition holds or time
 * runs out. runJs and runJsInWorld use it to make QWebEnginePage's asynchronous script call
 * blocking.
 */
#include "testsupport/page_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <memory>

namespace testsupport {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // Checked once more after the deadline, so a condition that became true during the last
        // event pass still counts.
        if (timer.elapsed() > timeoutMs)
            return condition();
        // Each pass handles events for at most 20 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QVariant runJs(QWebEnginePage* page, const QString& script, int timeoutMs)
{
    return runJsInWorld(page, QWebEngineScript::MainWorld, script, timeoutMs);
}

QVariant runJsInWorld(QWebEnginePage* page, quint32 worldId, const QString& script, int timeoutMs)
{
    if (!page)
        return QVariant();
    // The callback may come after a timed-out wait has returned: it writes into shared state only.
    struct Result
    {
        bool done = false;
        QVariant value;
    };
    auto result = std::make_shared<Result>();
    page->runJavaScript(script, worldId, [result](const QVariant& value) {
        result->value = value;
        result->done = true;
    });
    waitUntil([result] { return result->done; }, timeoutMs);
    // After a timeout this is an invalid QVariant, the same as for a null page.
    return result->value;
}

} // namespace testsupport
