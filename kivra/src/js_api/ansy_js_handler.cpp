/*
 * Runs the pages' API calls one by one on a QThread of its own. handle() reads the envelope, opens
 * a pending entry for an asynchronous method, dispatches through the two handler tables and sends
 * the reply to the calling frame. refuse() answers with CALL_REFUSED through the same envelope
 * reader. A timer on that thread sweeps expired pending replies, and replies are logged through
 * loggedReply, which keeps login keys and clipboard text out of the log.
 */
#include "js_api/ansy_js_handler.h"

#include "js_api/api_table.h"
#include "js_api/pending_js_requests.h"
#include "js_api/reply_script.h"

#include <toolbox/js/js_request_json.h>
#include <toolbox/js/js_response_json.h>
#include <toolbox/ksid_blanking.h>
#include <toolbox/log/normal_log.h>

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace js_api {

namespace {

std::mutex g_instanceMutex; // guards g_instance
AnsyJsHandler* g_instance = nullptr;

// How often waiting replies are checked against their time-out.
constexpr int kExpiryCheckMs = 60 * 1000;

void logLine(const char* type, int line, const QString& text)
{
    toolbox::log::NormalLog(QString::fromLatin1(type), QStringLiteral(__FILE__), line) << text;
}

// A call the page got wrong is the page's matter: the log keeps it, the terminal does not show it.
void logRefusal(int line, const QString& text)
{
    toolbox::log::NormalLog(
        QStringLiteral("error"), QStringLiteral(__FILE__), line, toolbox::log::Echo::DebugOnly)
        << text;
}

// True when the operation handed its job to the agent: its reply holds the result true.
bool acceptedForLater(const toolbox::JsResponseJson& reply)
{
    // A reply with an error or with no result reads as the default false, so such a call is
    // answered at once.
    return reply.value(toolbox::JsonDocument::KeyPath { QStringLiteral("result") }, false);
}

// The reply as the log may hold it: no login key, and the clipboard's text only as its length.
QString loggedReply(const QString& method, const toolbox::JsResponseJson& reply)
{
    // The clipboard's text is replaced by its length: a result "hello" is logged as "<5 chars>".
    if (method == QLatin1String("pc.clipboard.get")) {
        toolbox::JsResponseJson copy = reply;
        const QString text
            = reply.value(toolbox::JsonDocument::KeyPath { QStringLiteral("result") }, QString());
        copy.setResult(QStringLiteral("<%1 chars>").arg(text.size()));
        return copy.toString();
    }
    return toolbox::blankKsid(reply.toString());
}

} // namespace

AnsyJsHandler* AnsyJsHandler::instance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance)
        g_instance = new AnsyJsHandler();
    return g_instance;
}

void AnsyJsHandler::destroy()
{
    AnsyJsHandler* handler = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        handler = g_instance;
        g_instance = nullptr;
    }
    // The pointer is cleared under the lock but deleted after it, so the mutex is not held while
    // the destructor waits for the handler's thread.
    delete handler;
}

AnsyJsHandler::AnsyJsHandler()
    : thread_(new QThread())
{
    qRegisterMetaType<pageshell::BrowserRef>("pageshell::BrowserRef");
    qRegisterMetaType<toolbox::JsListRef>("toolbox::JsListRef");
    message::registerMainWindowMsgType();
    thread_->setObjectName(QStringLiteral("js_api"));
    // Moved before the thread starts, so that every queued slot of the handler, and the lambda
    // below, runs on thread_.
    moveToThread(thread_);
    thread_->start(QThread::InheritPriority);
    // The timer is made inside a queued call so that it is created, parented and started on
    // thread_, where its timeouts must fire.
    QMetaObject::invokeMethod(
        this,
        [this] {
            expiry_ = new QTimer(this);
            connect(expiry_, &QTimer::timeout, this, [] { expirePendingJsRequests(); });
            // With the 20-minute timeout and a 60 s sweep, an entry is answered false between 20
            // and 21 minutes after it was added.
            expiry_->start(kExpiryCheckMs);
        },
        Qt::QueuedConnection);
}

AnsyJsHandler::~AnsyJsHandler()
{
    // The timer belongs to the handler's thread: stop it there before that thread ends.
    if (thread_->isRunning())
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Runs on thread_ while the calling thread waits; a thread that is not running
                // would never run it, hence the isRunning check before it.
                delete expiry_;
                expiry_ = nullptr;
            },
            Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete thread_;
}

void AnsyJsHandler::sendMsgToMainWindow(message::MainWindowMsg msg)
{
    emit jsMsgToMainWindow(msg);
}

namespace {

// The request of a call: its envelope's kvx, id and method; false (logged) when the call holds no
// readable envelope, which gets no reply.
bool readEnvelope(const QString& func_name, const toolbox::JsListRef& value, toolbox::JsRequestJson& request,
    QString& kvx, QString& id, QString& method)
{
    // A null argument list, or a list of anything but one dictionary, is dropped without a reply,
    // since there is no kvx or id to answer under.
    if (!value) {
        logRefusal(__LINE__, QStringLiteral("[%1]: empty arguments").arg(func_name));
        return false;
    }
    if (value->GetSize() != 1 || value->GetType(0) != toolbox::VTYPE_DICTIONARY) {
        logRefusal(__LINE__, QStringLiteral("[%1]: argument is invalid").arg(func_name));
        return false;
    }
    request.fromJson(value->GetDictionary(0));
    bool hasKvx = false;
    bool hasId = false;
    bool hasMethod = false;
    kvx = request.kvx(hasKvx);
    id = request.id(hasId);
    method = request.method(hasMethod);
    // Only a missing method refuses the call; a missing kvx or id still yields an envelope,
    // answered with whatever kvx() and id() returned.
    if (!hasMethod) {
        logRefusal(__LINE__,
            QStringLiteral("Could not parse request kvx[%1], id[%2], api_name[%3]").arg(kvx, id, method));
        return false;
    }
    return true;
}

} // namespace

void AnsyJsHandler::refuse(const QString& func_name, pageshell::BrowserRef browser, int frame_id,
    toolbox::JsListRef value, const QString& document)
{
    toolbox::JsRequestJson request;
    QString kvx;
    QString id;
    QString method;
    if (!readEnvelope(func_name, value, request, kvx, id, method))
        return;
    toolbox::JsResponseJson reply(kvx, id);
    reply.setError(QStringLiteral("FATAL"), QStringLiteral("CALL_REFUSED"),
        QStringLiteral("the page takes no calls until it loads anew"));
    if (!sendReplyToFrame(browser, frame_id, document, reply))
        return;
    logLine("warning", __LINE__,
        QStringLiteral("refused js request: kvx[%1], id[%2], api_name[%3]").arg(kvx, id, method));
}

void AnsyJsHandler::handle(const QString& func_name, pageshell::BrowserRef browser, int frame_id,
    toolbox::JsListRef value, const QString& document)
{
    toolbox::JsRequestJson request;
    QString kvx;
    QString id;
    QString method;
    if (!readEnvelope(func_name, value, request, kvx, id, method))
        return;
    logLine("message", __LINE__,
        QStringLiteral("js request: kvx[%1], id[%2], api_name[%3]").arg(kvx, id, method));

    toolbox::JsResponseJson reply(kvx, id);
    // An asynchronous method gets its pending entry before the operation runs, so the agent is
    // asked under the entry's own id and a completion that arrives early still finds it.
    const bool async = asyncApiList().contains(method);
    QString agentRequestId = id;
    if (async)
        agentRequestId = addPendingJsRequest(browser, frame_id, document, reply);

    // apiHandlerTable is searched first, so a name found in both tables runs the general
    // operation; a name in neither gets the unknown-method error.
    const JsCall call { request, browser, agentRequestId, this };
    if (apiHandlerTable().contains(method))
        apiHandlerTable().value(method)(reply, call);
    else if (browserApiHandlerTable().contains(method))
        browserApiHandlerTable().value(method)(reply, call);
    else
        reply.setError(QStringLiteral("FATAL"), QStringLiteral("UNKOWN_METHOD"), QString());

    if (async) {
        // The operation's true means the agent took the job: the reply stays in the pending table
        // and is sent on completion, on failure of all entries, or on expiry.
        if (acceptedForLater(reply)) {
            logLine("message", __LINE__,
                QStringLiteral("this request will return async, api name: %1").arg(method));
            return;
        }
        // Any other outcome (false, an error, an agent that did not answer) drops the entry and
        // answers now with that reply.
        removePendingJsRequest(agentRequestId);
    }
    // Emitted even when the operation failed, and before the page's reply is sent.
    if (mainWindowNotifyApiList().contains(method))
        emit jsMsgToMainWindow(message::MainWindowMsg::printerListChanged);

    if (!sendReplyToFrame(browser, frame_id, document, reply))
        return;
    toolbox::log::NormalLog(QStringLiteral("message"), QStringLiteral(__FILE__), __LINE__)
        << QStringLiteral("reponse to browser: ") << loggedReply(method, reply);
}

} // namespace js_api
