#include "pack_engine.h"

#include <packreader/res_loader.h>
#include <toolbox/js/js_dictionary_value.h>
#include <toolbox/js/js_request_json.h>

#include <QJsonDocument>
#include <QWebEnginePage>

#include <cstring>

namespace webapp_test {

QString packPath()
{
    // WEBAPP_PACK must be defined by the build as a string literal, because QStringLiteral accepts
    // nothing else.
    return QStringLiteral(WEBAPP_PACK);
}

namespace {

class PackSchemeHandler : public pageshell::PageshellSchemeHandler
{
public:
    using pageshell::PageshellSchemeHandler::PageshellSchemeHandler;

protected:
    // Fills data_ with the whole pack entry "<scheme>/<path>". A missing entry or a failed open or
    // read leaves data_ empty, and the request is answered with 404.
    void LoadData(const QString& path) override
    {
        data_.clear();
        common::RefPtr<resource::ResFileIF> file
            = resource::ResLoader::get(packPath())->getFile(GetSchemeName() + QLatin1Char('/') + path);
        if (file && file->open()) {
            // Sized to the reported file size first, then trimmed to what was actually read; a
            // negative read counts as nothing.
            data_.resize(static_cast<int>(file->size()));
            const int read = file->read(data_.data(), data_.size());
            data_.resize(read > 0 ? read : 0);
            file->close();
        }
        // An empty entry also gets 404, because empty data cannot be told apart from a miss.
        if (data_.isEmpty())
            SetStatusCode(404);
    }
    int GetDataSize() override { return data_.size(); }
    void CopyData(void* destination, int offset, int count) override
    {
        // Copies a slice of data_. offset plus count must stay within GetDataSize().
        std::memcpy(destination, data_.constData() + offset, static_cast<size_t>(count));
    }

private:
    QByteArray data_;
};

class PackSchemeFactory : public pageshell::SchemeHandlerFactory
{
public:
    std::unique_ptr<pageshell::PageshellSchemeHandler> Create(
        const QString& schemeName, const QString&) override
    {
        // Only the kivra scheme is served; other schemes get no handler.
        if (schemeName != QLatin1String("kivra"))
            return nullptr;
        return std::make_unique<PackSchemeHandler>(schemeName);
    }
};

// Builds the compact JSON reply: the fixed kvx version, the invoke.response type and the id come
// first, then the answer's members. An undecided answer adds nothing after the id.
QString replyText(const QString& id, const Answer& answer)
{
    QJsonObject reply { { QStringLiteral("kvx"), QStringLiteral("1.0.0") },
        { QStringLiteral("type"), QStringLiteral("invoke.response") }, { QStringLiteral("id"), id } };
    // insert overwrites, so an answer member named "kvx", "type" or "id" would replace that header
    // value.
    for (auto member = answer.members.begin(); member != answer.members.end(); ++member)
        reply.insert(member.key(), member.value());
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

bool readRequest(const toolbox::JsListRef& arguments, Request& request)
{
    // A page call carries exactly one dictionary argument; anything else is not a request.
    if (!arguments || arguments->GetSize() != 1 || arguments->GetType(0) != toolbox::VTYPE_DICTIONARY)
        return false;
    toolbox::JsRequestJson envelope;
    if (!envelope.fromJson(arguments->GetDictionary(0)))
        return false;
    bool ok = false;
    // A missing method rejects the call, while a missing id only clears hasId.
    request.method = envelope.method(ok);
    if (!ok)
        return false;
    request.id = envelope.id(request.hasId);
    const toolbox::JsDictionaryRef dictionary = arguments->GetDictionary(0);
    // params stays empty unless the call carries it as a dictionary.
    if (dictionary->GetType(QStringLiteral("params")) == toolbox::VTYPE_DICTIONARY)
        request.params = dictionary->GetDictionary(QStringLiteral("params"));
    return true;
}

} // namespace

// Being non-explicit, this constructor lets a QJsonValue convert directly into a result answer, as
// reply() relies on.
Answer::Answer(const QJsonValue& result)
    : members { { QStringLiteral("error"), QJsonValue::Null }, { QStringLiteral("result"), result } }
{
}

Answer Answer::error(const QString& code, const QString& message)
{
    Answer answer;
    answer.members = { { QStringLiteral("error"),
                           QJsonObject { { QStringLiteral("type"), QStringLiteral("FATAL") },
                               { QStringLiteral("code"), code }, { QStringLiteral("message"), message } } },
        { QStringLiteral("result"), QJsonValue::Null } };
    return answer;
}

// The private default constructor leaves members empty, so the reply carries neither error nor
// result.
Answer Answer::undecided()
{
    return Answer();
}

std::shared_ptr<pageshell::SchemeHandlerFactory> PackInitializer::CreateSchemeHandlerFactory()
{
    return std::make_shared<PackSchemeFactory>();
}

void WebappFixture::SetUp()
{
    engine_.ExecuteSecondaryProcess();
    engine_.Initialize();
    // SetUp stops here if Initialize left no client, since the handler is installed on that
    // client.
    ASSERT_TRUE(engine_.GetClient());
    // The recorder's handler is copied out and called first, so every call is recorded even when
    // it is not a request.
    const pageshell::JsCallHandlerFunction record = recorder_.handler();
    engine_.GetClient()->SetJsCallHandler([this, record](const QString& name, pageshell::BrowserRef browser,
                                              int frameId, toolbox::JsListRef arguments,
                                              const pageshell::JsCallOrigin& origin) {
        record(name, browser, frameId, arguments, origin);
        Request request;
        if (!readRequest(arguments, request))
            return;
        Responder responder;
        {
            // The responder is copied under the lock and run outside it. setResponder therefore
            // never races the copy, and a slow responder does not hold the lock.
            std::lock_guard<std::mutex> lock(mutex_);
            responder = responder_;
        }
        // With no responder, or when it returns nullopt, nothing is sent and the page call stays
        // unanswered.
        const std::optional<Answer> answer = responder ? responder(request) : std::nullopt;
        // The reply goes to the frame the call came from; a missing browser or frame drops it.
        const pageshell::FrameRef frame = browser ? browser->GetFrame(frameId) : nullptr;
        if (answer && frame)
            frame->ExecuteJavaScript(QStringLiteral("__kivra__sendToJavascript__(%1)")
                                         .arg(replyText(request.hasId ? request.id : QString(), *answer)));
    });
}

void WebappFixture::TearDown()
{
    // The widgets are destroyed first. A never-true condition then makes waitUntil simply let 200
    // ms pass before the engine shuts down.
    widgets_.clear();
    pageshell_test::waitUntil([] { return false; }, 200);
    engine_.Shutdown();
}

ui::CefWgt* WebappFixture::openPage(const QString& url)
{
    auto widget = std::make_unique<ui::CefWgt>(url, &engine_);
    widget->resize(800, 600);
    widget->show();
    ui::CefWgt* raw = widget.get();
    // The fixture keeps the widget until TearDown, even when loading fails and nullptr is
    // returned.
    widgets_.push_back(std::move(widget));
    // The browser may appear only after show. If none appears within waitUntil's default time,
    // nullptr is returned.
    if (!pageshell_test::waitUntil([raw] { return raw->browser() != nullptr; }))
        return nullptr;
    QWebEnginePage* page = pageOf(raw);
    const pageshell::BrowserRef browser = raw->browser();
    // A page counts as loaded when it reports the requested URL, the browser is not loading and
    // document.readyState is "complete". Each poll runs that script with a 2 s limit.
    const bool loaded = pageshell_test::waitUntil([page, browser, url] {
        return page->url() == QUrl(url) && !browser->IsLoading()
            && pageshell_test::runJs(page, QStringLiteral("document.readyState"), 2000).toString()
            == QLatin1String("complete");
    });
    return loaded ? raw : nullptr;
}

QWebEnginePage* WebappFixture::pageOf(ui::CefWgt* widget) const
{
    // A null widget or a widget without a browser gives null.
    const pageshell::BrowserRef browser = widget ? widget->browser() : nullptr;
    return browser ? browser->page() : nullptr;
}

void WebappFixture::reply(ui::CefWgt* widget, const QString& id, const QJsonValue& result)
{
    // The QJsonValue converts to a result answer, so the reply's error is null.
    deliver(widget, replyText(id, result));
}

void WebappFixture::deliver(ui::CefWgt* widget, const QString& text)
{
    // Needs a widget with a live browser. The text is spliced in as is, so it must be a valid
    // JavaScript expression.
    widget->browser()->GetMainFrame()->ExecuteJavaScript(
        QStringLiteral("__kivra__sendToJavascript__(") + text + QStringLiteral(")"));
}

std::vector<Request> WebappFixture::requestsOf(const QString& method) const
{
    std::vector<Request> found;
    // Only calls to __kivra__sendToBrowser__ that parse as requests count, and the recorder's
    // order is kept.
    for (const pageshell_test::CallRecorder::Call& call : recorder_.calls()) {
        Request request;
        if (call.name == QLatin1String("__kivra__sendToBrowser__") && readRequest(call.arguments, request)
            && request.method == method)
            found.push_back(request);
    }
    return found;
}

bool WebappFixture::waitForRequests(const QString& method, size_t count, int timeoutMs) const
{
    // Every recorded call is parsed again on each poll. count is a minimum, so extra requests also
    // satisfy the wait.
    return pageshell_test::waitUntil([&] { return requestsOf(method).size() >= count; }, timeoutMs);
}

void WebappFixture::setResponder(const Responder& responder)
{
    std::lock_guard<std::mutex> lock(mutex_);
    responder_ = responder;
}

} // namespace webapp_test
