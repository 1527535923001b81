#pragma once

#include "support/agent_test_support.h"

#include <testsupport/hang_bound.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <future>

namespace agent_test {

inline QString operationRequest(const QString& method, const QJsonArray& parameters)
{
    return QString::fromUtf8(QJsonDocument(
        QJsonObject { { "id", QStringLiteral("{op-1}") }, { "method", method },
            { "parameters",
                parameters } }).toJson());
}

// One operation through the dispatcher on the calling thread; the reply as JSON.
inline QJsonObject callOperation(
    ThriftHandler::ServiceHandler& handler, const QString& method, const QJsonArray& parameters = {})
{
    return jsonObject(requeset(handler, operationRequest(method, parameters)));
}

// Runs the GUI thread's (this thread's) event loop until `done` or the bound.
template <class Predicate> bool processEventsUntil(Predicate done, int boundMs = testsupport::kHangBoundMs)
{
    QDeadlineTimer deadline(boundMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// One operation from another thread, as the IPC thread makes it, while this (the GUI) thread runs its
// event loop.
inline QJsonObject callFromIpcThread(
    ThriftHandler::ServiceHandler& handler, const QString& method, const QJsonArray& parameters = {})
{
    auto answer = std::async(std::launch::async,
        [&handler, method, parameters] { return callOperation(handler, method, parameters); });
    processEventsUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return answer.get();
}

// The reply's id and results, for comparing with what a case expects.
inline bool hasId(const QJsonObject& reply)
{
    return reply.value("id").toString() == QStringLiteral("{op-1}");
}

} // namespace agent_test
