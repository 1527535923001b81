/*
 * Answers JavaScript calls from the launcher's pages. reply requires one dictionary argument that
 * parses as a request with kvx, id and method. It refuses a call whose page or frame origin is not
 * the launcher's, looks the method up in a table built in the constructor, and serialises the
 * response its handler fills. Most handlers forward to agent calls over IPC. A missing agent
 * answer becomes AGENT_NO_ANSWER, and an unreadable or oversized argument becomes
 * INVALID_PARAMETER. dispatchJsCall and refuseJsCall deliver through answer, which logs a page
 * that went away. sendToAllBrowsers re-serialises valid JSON and pushes it to the main frame of
 * every browser.
 */
#include "cef/js_api/js_call_handler.h"

#include "cef/marker_files.h"
#include "ipc_interface/launcher_calls.h"
#include "launcher_state.h"

#include <pageshell/origin.h>
#include <pageshell/pageshell_client.h>
#include <toolbox/js/js_dictionary_value.h>
#include <toolbox/js/js_request_json.h>
#include <toolbox/js/js_response_json.h>
#include <toolbox/json_document.h>
#include <toolbox/ksid_blanking.h>
#include <toolbox/log/normal_log.h>
#include <toolbox/stored_text_limits.h>
#include <toolbox/utility_structs/profile_info.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kivra_launcher::js_api {

namespace {

namespace calls = kivra_launcher::ipc_interface;
using toolbox::JsRequestJson;
using toolbox::JsResponseJson;

// The source field of every log entry written here.
const QString kLogSource = QStringLiteral("src/cef/js_api");
// Every launcher page is served by the kivra scheme under this host; the launcher opens no other site.
bool isLauncherOrigin(const QString& origin)
{
    static const pageshell::Origin launcher = pageshell::Origin::of(QUrl(QStringLiteral("kivra://dist")));
    return pageshell::Origin::fromText(origin) == launcher;
}

toolbox::log::NormalLog logEntry(const char* type, int line)
{
    return toolbox::log::NormalLog(QString::fromLatin1(type), kLogSource, line);
}

// A call the page got wrong or may not make is the page's matter: the log keeps it, the terminal does not
// show it.
toolbox::log::NormalLog refusalEntry(const char* type, int line)
{
    return toolbox::log::NormalLog(
        QString::fromLatin1(type), kLogSource, line, toolbox::log::Echo::DebugOnly);
}

void invalidParameter(JsResponseJson& reply, const QString& message = QString())
{
    // The message is empty unless the caller has a reason to pass on.
    reply.setError(QStringLiteral("FATAL"), QStringLiteral("INVALID_PARAMETER"), message);
}

// The failure the page hears for a call the agent did not answer, never a value made up in its place.
void agentFailure(JsResponseJson& reply)
{
    reply.setError(QStringLiteral("FATAL"), QStringLiteral("AGENT_NO_ANSWER"),
        QStringLiteral("the agent did not answer"));
}

// For agent calls that return an optional: a present value becomes the result, and an empty one
// becomes the failure described above.
template <class T> void answerWith(JsResponseJson& reply, const std::optional<T>& answer)
{
    if (answer)
        reply.setResult(*answer);
    else
        agentFailure(reply);
}

// A page's array inside a dictionary arrives as a dictionary keyed "0", "1", ...
QStringList stringsOf(const toolbox::JsDictionaryRef& dictionary)
{
    // A null dictionary gives an empty list; {"0":"a","1":"b"} has size 2 and gives ["a","b"].
    QStringList strings;
    if (!dictionary)
        return strings;
    for (std::size_t i = 0; i < dictionary->GetSize(); ++i)
        strings.append(dictionary->GetString(QString::number(i)));
    return strings;
}

void addProfile(JsResponseJson& reply, const JsRequestJson& request)
{
    bool ok = false;
    // ok comes back false when "addInfo" cannot be read as a dictionary, and the page then hears
    // INVALID_PARAMETER with no message.
    const auto addInfo = request.argumentAt<toolbox::JsDictionaryRef>("addInfo", ok);
    if (!ok)
        return invalidParameter(reply);
    toolbox::utility_structs::ProfileInfo profile;
    profile.username = addInfo->GetString(QStringLiteral("username"));
    profile.ksid = addInfo->GetString(QStringLiteral("ksid"));
    // Runs before the text checks, so a ksid is remembered even when the profile is then refused.
    toolbox::rememberKsid(profile.ksid);
    profile.imageUrl = addInfo->GetString(QStringLiteral("avatarImageUrl"));
    // Only a dictionary is read, since a page's array arrives as one; any other type leaves the
    // field as ProfileInfo has it.
    if (addInfo->GetType(QStringLiteral("restaurantNames")) == toolbox::VTYPE_DICTIONARY)
        profile.restaurantNames = stringsOf(addInfo->GetDictionary(QStringLiteral("restaurantNames")));
    // A non-empty text names what breaks the limits and goes to the page as the message.
    const QString problem = toolbox::profileTextsProblem(profile, QStringLiteral("avatarImageUrl"));
    if (!problem.isEmpty())
        return invalidParameter(reply, problem);
    // Whether the stored profiles would grow past their bound only the agent can tell: its reason then.
    QString refused;
    const std::optional<int> code = calls::addProfile(profile, &refused);
    // The agent's refusal is checked first, so its reason reaches the page whatever code came
    // back.
    if (!refused.isEmpty())
        return invalidParameter(reply, refused);
    if (!code)
        return agentFailure(reply);
    // A negative code is the agent's failure; -3 reaches the page as "add profile failed:-3". Zero
    // or more becomes the result.
    if (*code < 0)
        return invalidParameter(reply, QStringLiteral("add profile failed:%1").arg(*code));
    reply.setResult(*code);
}

void getProfiles(JsResponseJson& reply, const JsRequestJson&)
{
    const auto list = calls::getProfileList();
    if (!list)
        return agentFailure(reply);
    QJsonArray profiles;
    for (const auto& profile : *list) {
        // Each profile is parsed back from its own JSON so that one field can be added to the
        // object.
        QJsonObject object = toolbox::JsonDocument::parse(profile.toJson().toUtf8()).object();
        // The launcher runs for no profile.
        object.insert(QStringLiteral("isCurrent"), false);
        profiles.append(object);
    }
    reply.setResult(profiles);
}

// Reads the integer "id" and hands it to an agent call that returns an optional; an unreadable id
// never reaches the agent.
template <class Call> void withId(JsResponseJson& reply, const JsRequestJson& request, Call call)
{
    bool ok = false;
    const int id = request.argumentAt<int>("id", ok);
    if (!ok)
        return invalidParameter(reply);
    answerWith(reply, call(id));
}

void launchProfile(JsResponseJson& reply, const JsRequestJson& request)
{
    withId(reply, request, calls::launchApp);
}

void removeProfile(JsResponseJson& reply, const JsRequestJson& request)
{
    withId(reply, request, calls::removeProfile);
}

void getEnv(JsResponseJson& reply, const JsRequestJson& request)
{
    bool ok = false;
    const QString name = request.argumentAt<QString>("name", ok);
    if (!ok)
        return invalidParameter(reply);
    answerWith(reply, calls::getEnvVaule(name));
}

void setEnv(JsResponseJson& reply, const JsRequestJson& request)
{
    bool ok = false;
    const QString name = request.argumentAt<QString>("name", ok);
    if (!ok)
        return invalidParameter(reply);
    const QString value = request.argumentAt<QString>("value", ok);
    if (!ok)
        return invalidParameter(reply);
    // Both texts are checked before the agent is asked; the message names the field and the byte
    // limit.
    if (!toolbox::fitsEnvText(name))
        return invalidParameter(
            reply, toolbox::tooLargeText(QStringLiteral("name"), toolbox::maxEnvTextBytes));
    if (!toolbox::fitsEnvText(value))
        return invalidParameter(
            reply, toolbox::tooLargeText(QStringLiteral("value"), toolbox::maxEnvTextBytes));
    // Whether the file of the values would grow past its bound only the agent can tell: its reason then.
    QString refused;
    const std::optional<bool> stored = calls::setEnvVaule(name, value, &refused);
    if (!refused.isEmpty())
        return invalidParameter(reply, refused);
    answerWith(reply, stored);
}

// Any page could otherwise switch certificate checks off for every later run, in the windows where
// login keys are typed: the launcher refuses. "-ic" still serves one run.
void createTagForIgnoreCertificateError(JsResponseJson& reply, const JsRequestJson&)
{
    refusalEntry("warning", __LINE__)
        << QStringLiteral("refused: pc.system.createTagForIgnoreCertificateError");
    // The page gets false as a result, not an error, and no marker tag is written.
    reply.setResult(false);
}

} // namespace

JsCallHandler& JsCallHandler::instance()
{
    // One handler per process, built on the first call.
    static JsCallHandler handler;
    return handler;
}

JsCallHandler::JsCallHandler()
{
    // The keys are the method names that pages send. Both window entries capture this to emit
    // signals, and set neither a result nor an error on the response.
    operations_ = {
        { "pc.profile.addProfile", addProfile },
        { "pc.profile.getProfiles", getProfiles },
        { "pc.profile.launchProfile", launchProfile },
        { "pc.profile.removeProfile", removeProfile },
        { "pc.window.close",
            [this](JsResponseJson&, const JsRequestJson&) {
                // Closing goes to the add-profile window while it is open, and exits the launcher
                // otherwise.
                if (isAddProfileViewerOpen())
                    emit closeAddProfileViewerSignal();
                else
                    emit exitLauncherSignal();
            } },
        { "pc.window.openAddProfileDlg",
            [this](JsResponseJson&, const JsRequestJson&) { emit showAddProfileViewerSignal(); } },
        { "pc.config.getEnv", getEnv },
        { "pc.config.setEnv", setEnv },
        { "pc.system.createTagForIgnoreCertificateError", createTagForIgnoreCertificateError },
    };
}

std::optional<std::string> JsCallHandler::reply(
    const QString& functionName, const toolbox::JsListRef& arguments, const pageshell::JsCallOrigin& origin)
{
    // Each refusal returns nullopt, so dispatchJsCall sends nothing and the page gets no answer at
    // all.
    if (!arguments) {
        refusalEntry("error", __LINE__) << QStringLiteral("[%1]: empty arguments").arg(functionName);
        return std::nullopt;
    }
    // Exactly one argument is accepted, and it must be a dictionary.
    if (arguments->GetSize() != 1 || arguments->GetType(0) != toolbox::VTYPE_DICTIONARY) {
        refusalEntry("error", __LINE__) << QStringLiteral("[%1]: argument is invalid").arg(functionName);
        return std::nullopt;
    }
    JsRequestJson request;
    if (!request.fromJson(arguments->GetDictionary(0))) {
        refusalEntry("error", __LINE__) << QStringLiteral("Could not parse js request json");
        return std::nullopt;
    }
    bool ok = false;
    const QString kvx = request.kvx(ok);
    const QString id = request.id(ok);
    const QString method = request.method(ok);
    if (!ok) {
        refusalEntry("error", __LINE__)
            << QStringLiteral("Could not parse request kvx[%1], id[%2], api_name[%3]").arg(kvx, id, method);
        return std::nullopt;
    }
    // A frame of another origin inside a launcher page relays its calls through the page: both count.
    if (!isLauncherOrigin(origin.pageOrigin) || !isLauncherOrigin(origin.frameOrigin)) {
        refusalEntry("error", __LINE__)
            << QStringLiteral("js request refused: origin[%1], frame origin[%2], api_name[%3]")
                   .arg(origin.pageOrigin, origin.frameOrigin, method);
        return std::nullopt;
    }
    logEntry("message", __LINE__)
        << QStringLiteral("js request: kvx[%1], id[%2], api_name[%3]").arg(kvx, id, method);

    // The response carries the request's kvx and id so that the page can match it to its call.
    JsResponseJson response(kvx, id);
    const auto operation = operations_.find(method.toStdString());
    // An unknown method is logged and still answered, with the response as constructed.
    if (operation != operations_.end())
        operation->second(response, request);
    else
        refusalEntry("error", __LINE__) << QStringLiteral("js api not found [%1]").arg(method);
    const QString text = response.toString();
    // The ksid is blanked only in the logged copy; the page gets the text unchanged.
    logEntry("message", __LINE__) << QStringLiteral("reponse to browser: ") << toolbox::blankKsid(text);
    return text.toStdString();
}

void JsCallHandler::dispatchJsCall(const QString& functionName, const pageshell::BrowserRef& browser,
    int frameId, const toolbox::JsListRef& arguments, const pageshell::JsCallOrigin& origin)
{
    const std::optional<std::string> text = reply(functionName, arguments, origin);
    // Nothing is sent when reply refused the call.
    if (text)
        answer(browser, frameId, origin.document, *text);
}

void JsCallHandler::refuseJsCall(const QString& functionName, const pageshell::BrowserRef& browser,
    int frameId, const toolbox::JsListRef& arguments, const pageshell::JsCallOrigin& origin)
{
    // Only a well-formed call from the launcher's origin gets CALL_REFUSED; anything else is
    // dropped without a log entry or an answer.
    if (!browser || !arguments || arguments->GetSize() != 1
        || arguments->GetType(0) != toolbox::VTYPE_DICTIONARY)
        return;
    JsRequestJson request;
    if (!request.fromJson(arguments->GetDictionary(0)))
        return;
    bool ok = false;
    const QString kvx = request.kvx(ok);
    const QString id = request.id(ok);
    const QString method = request.method(ok);
    if (!ok || !isLauncherOrigin(origin.pageOrigin) || !isLauncherOrigin(origin.frameOrigin))
        return;
    logEntry("warning", __LINE__) << QStringLiteral("[%1]: refused js request: kvx[%2], id[%3], api_name[%4]")
                                         .arg(functionName, kvx, id, method);
    JsResponseJson response(kvx, id);
    response.setError(QStringLiteral("FATAL"), QStringLiteral("CALL_REFUSED"),
        QStringLiteral("the page takes no calls until it loads anew"));
    answer(browser, frameId, origin.document, response.toString().toStdString());
}

void JsCallHandler::answer(
    const pageshell::BrowserRef& browser, int frameId, const QString& document, const std::string& text)
{
    // A call takes as long as the agent does: meanwhile its page may have loaded anew or closed.
    auto logGone = [text] {
        // The id is read back from the reply only for the log; text that does not parse gives an
        // empty id.
        const QString id = toolbox::JsonDocument::parse(QByteArray::fromStdString(text))
                               .object()
                               .value(QStringLiteral("id"))
                               .toString();
        logEntry("warning", __LINE__)
            << QStringLiteral("the page that made call %1 went before its answer").arg(id);
    };
    // A null browser, or a frame id it no longer has, means the reply cannot be sent; this is
    // logged and nothing else happens.
    const pageshell::FrameRef frame = browser ? browser->GetFrame(frameId) : nullptr;
    if (!frame) {
        logGone();
        return;
    }
    // logGone is captured by value, so the callback holds its own copy of the text; it logs only
    // when delivery fails.
    frame->Reply(document, QString::fromStdString(text), [logGone](bool delivered) {
        if (!delivered)
            logGone();
    });
}

void JsCallHandler::sendReply(const pageshell::FrameRef& frame, const std::string& text)
{
    if (!frame)
        return;
    // The text becomes the argument of a script call, so it is sent as a script expression;
    // sendToAllBrowsers passes only re-serialised JSON here.
    frame->ExecuteJavaScript(
        QStringLiteral("__kivra__sendToJavascript__(") + QString::fromStdString(text) + QLatin1Char(')'),
        QString(), 0);
}

void sendToAllBrowsers(const std::shared_ptr<pageshell::PageshellClient>& client, const std::string& text)
{
    if (!client)
        return;
    QJsonParseError error {};
    // Text that does not parse is dropped and only its size is logged; "abc" is logged as 3 bytes.
    const QJsonDocument document = toolbox::JsonDocument::parse(QByteArray::fromStdString(text), &error);
    if (error.error != QJsonParseError::NoError || document.isNull()) {
        logEntry("warning", __LINE__)
            << QStringLiteral("push to pages dropped: not JSON (%1 bytes)").arg(text.size());
        return;
    }
    // Compact re-serialisation: the pages receive the parsed document, not the caller's bytes.
    const std::string json = document.toJson(QJsonDocument::Compact).toStdString();
    for (const pageshell::BrowserRef& browser : client->GetAllBrowser()) {
        // A closed add-profile window leaves an entry without a page: the others still get the text.
        if (!browser)
            continue;
        // Only each browser's main frame gets the push; a browser without one is skipped.
        if (const pageshell::FrameRef frame = browser->GetMainFrame())
            JsCallHandler::sendReply(frame, json);
    }
}

} // namespace kivra_launcher::js_api
