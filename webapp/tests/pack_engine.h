#pragma once

#include "support/call_recorder.h"
#include "support/test_engine.h"

#include "pageshell/cef_wgt.h"

#include "toolbox/js/js_dictionary_value.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace webapp_test {

// The built sorbane.pak, as the agent serves it.
QString packPath();

// An engine whose kivra:// requests are answered from the built pack, the way the browser programs'
// scheme handler asks the agent: "kivra://dist/x" is the pack entry "kivra/dist/x".
class PackInitializer : public pageshell_test::TestInitializer
{
public:
    std::shared_ptr<pageshell::SchemeHandlerFactory> CreateSchemeHandlerFactory() override;
};

// One page call as the program's handler sees it.
struct Request
{
    QString id;
    QString method;
    bool hasId = false;
    toolbox::JsDictionaryRef params;
};

// The reply's members after "kvx", "type" and "id": a result (the error null), an error (the result
// null), or neither, as the programs answer a call they decided nothing on.
struct Answer
{
    // A plain result.
    Answer(const QJsonValue& result);
    // The error {"type": "FATAL", "code", "message"}.
    static Answer error(const QString& code, const QString& message);
    static Answer undecided();

    QJsonObject members;

private:
    Answer() = default;
};

// Answers a request, or leaves the call unanswered (no reply at all).
using Responder = std::function<std::optional<Answer>(const Request&)>;

// A started engine on the pack with a handler that records every call and answers through a
// responder, as a browser program would.
class WebappFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A shown page on the URL, once it has loaded.
    ui::CefWgt* openPage(const QString& url);
    QWebEnginePage* pageOf(ui::CefWgt* widget) const;

    // Sends a reply envelope {"kvx", "type": "invoke.response", "id", "error": null, "result"} into
    // the page's main frame, as the programs do.
    void reply(ui::CefWgt* widget, const QString& id, const QJsonValue& result);
    // Runs "__kivra__sendToJavascript__(<text>)" in the main frame: a push or any reply text.
    void deliver(ui::CefWgt* widget, const QString& text);

    // The recorded calls of one method, in order.
    std::vector<Request> requestsOf(const QString& method) const;
    bool waitForRequests(const QString& method, size_t count, int timeoutMs = 20000) const;

    void setResponder(const Responder& responder);

    PackInitializer engine_;
    pageshell_test::CallRecorder recorder_;
    std::vector<std::unique_ptr<ui::CefWgt>> widgets_;

private:
    mutable std::mutex mutex_;
    Responder responder_;
};

} // namespace webapp_test
