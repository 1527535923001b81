/*
 * Registers the page-callable profile, user-config, client-version and environment-value
 * operations in the name-to-handler table. Each handler reads its named arguments from the call's
 * request, checks what it can locally, forwards to the agent through ipc_interface, and then sets
 * either a result or a FATAL / Param Error reply. Profiles arrive as dictionaries that
 * toProfileInfo turns into ProfileInfo, and go back as JSON objects with an added isCurrent flag.
 * Where the agent alone can judge a bound, it returns a refusal text, and that text is checked
 * before whether the agent answered at all.
 */
#include "js_api/operations.h"

#include "app_global/profile_id.h"
#include "ipc_interface/profile_calls.h"
#include "ipc_interface/session_calls.h"

#include <toolbox/config.h>
#include <toolbox/json_document.h>
#include <toolbox/ksid_blanking.h>
#include <toolbox/stored_text_limits.h>
#include <toolbox/utility_structs/user_config.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace js_api {

namespace {

using toolbox::utility_structs::ProfileInfo;

// Error kind and category shared by every error reply in this file; only the message text differs.
const QString kFatal = QStringLiteral("FATAL");
const QString kParamError = QStringLiteral("Param Error");

// Reads the argument called name into value and returns true only when argumentAt found it with
// type T. value is overwritten even when the read fails.
template <class T> bool argument(const toolbox::JsRequestJson& request, const char* name, T& value)
{
    bool ok = false;
    value = request.template argumentAt<T>(name, ok);
    return ok;
}

// Goes through text: ProfileInfo only offers its JSON as a string, so it is parsed back into an
// object before isCurrent is added.
QJsonObject profileObject(const ProfileInfo& profile)
{
    QJsonObject object = toolbox::JsonDocument::parse(profile.toJson().toUtf8()).object();
    // True only for the profile whose id equals this program's profile id, so at most one entry of
    // a list carries it.
    object.insert(QStringLiteral("isCurrent"), profile.id == app_global::profileID());
    return object;
}

// The three options the page may change, each only when given with its own type, over the stored ones.
// False, storing nothing, for a close action the close button does not know; nullopt, storing nothing,
// when the agent did not answer with the stored options.
std::optional<bool> updateUserConfig(const toolbox::JsDictionaryRef& update)
{
    // Read fresh each time, so an option the page leaves out keeps its stored value when the whole
    // config is written back.
    const auto stored = ipc_interface::getUserConfig();
    if (!stored)
        return std::nullopt;
    toolbox::utility_structs::UserConfig config = *stored;
    const QString closeAction = QStringLiteral("closeButtonAction");
    // A key with the wrong type is skipped silently. For example, closeButtonAction 5 is ignored
    // while the other two options still apply, but closeButtonAction "hide" rejects the whole
    // update.
    if (update->GetType(closeAction) == toolbox::VTYPE_STRING) {
        const QString action = update->GetString(closeAction);
        if (action != QLatin1String("ask") && action != QLatin1String("minimize")
            && action != QLatin1String("close"))
            return false;
        config.closeButtonAction = action;
    }
    const QString startup = QStringLiteral("isLaunchAfterSystemStartupEnabled");
    if (update->GetType(startup) == toolbox::VTYPE_BOOL)
        config.isLaunchAfterSystemStartupEnabled = update->GetBool(startup);
    const QString developMode = QStringLiteral("isDevelopModeEnabled");
    if (update->GetType(developMode) == toolbox::VTYPE_BOOL)
        config.isDevelopModelEnable = update->GetBool(developMode);
    // Writes the full config, not only the changed fields; the result is the agent's flag.
    return ipc_interface::setUserConfig(config);
}

// The agent's flag, or its reason when it refused the value (the file of the values would grow past its
// bound, which only the agent can tell).
void setEnvResult(toolbox::JsResponseJson& reply, const QString& name, const QString& value)
{
    QString refused;
    const std::optional<bool> stored = ipc_interface::setEnvVaule(name, value, &refused);
    // The refusal wins over the flag: with a reason set, the page gets the error even when stored
    // holds a value.
    if (!refused.isEmpty())
        reply.setError(kFatal, kParamError, refused);
    else
        setFlagResult(reply, stored);
}

} // namespace

// Never sets the id: updateCurrentProfile fills it with the current profile's, and addProfile
// leaves the default.
ProfileInfo toProfileInfo(const toolbox::JsDictionaryRef& dictionary)
{
    ProfileInfo profile;
    profile.ksid = dictionary->GetString(QStringLiteral("ksid"));
    toolbox::rememberKsid(profile.ksid);
    profile.username = dictionary->GetString(QStringLiteral("username"));
    profile.imageUrl = dictionary->GetString(QStringLiteral("imageUrl"));
    profile.mobile = dictionary->GetString(QStringLiteral("mobile"));
    // restaurantNames is read as a dictionary keyed by index text in order. A two-element array
    // yields GetString("0") and then GetString("1").
    const toolbox::JsDictionaryRef names = dictionary->GetDictionary(QStringLiteral("restaurantNames"));
    if (names) {
        for (std::size_t i = 0; i < names->GetSize(); ++i)
            profile.restaurantNames << names->GetString(QString::number(i));
    }
    return profile;
}

void addProfileOperations(QMap<QString, ApiHandler>& table)
{
    // The array keeps the agent's order, one object per profile.
    table.insert(QStringLiteral("pc.profile.getProfiles"), [](auto& reply, const JsCall&) {
        const auto list = ipc_interface::getProfileList();
        if (!agentAnswered(reply, list))
            return;
        QJsonArray profiles;
        for (const ProfileInfo& profile : *list)
            profiles.append(profileObject(profile));
        reply.setResult(profiles);
    });
    table.insert(QStringLiteral("pc.profile.addProfile"), [](auto& reply, const JsCall& call) {
        toolbox::JsDictionaryRef info;
        if (!argument(call.request, "addInfo", info)) {
            reply.setError(kFatal, kParamError, QStringLiteral("parse parameteres failed"));
            return;
        }
        const ProfileInfo profile = toProfileInfo(info);
        // Text limits are checked here first, so a profile that breaks them never reaches the
        // agent.
        const QString problem = toolbox::profileTextsProblem(profile);
        if (!problem.isEmpty()) {
            reply.setError(kFatal, kParamError, problem);
            return;
        }
        // Whether the stored profiles would grow past their bound only the agent can tell: its reason then.
        QString refused;
        const std::optional<int> code = ipc_interface::addProfile(profile, &refused);
        if (!refused.isEmpty()) {
            reply.setError(kFatal, kParamError, refused);
            return;
        }
        if (!agentAnswered(reply, code))
            return;
        // Non-negative codes are the result. A negative one, say -2, becomes the message "add
        // profile failed:-2".
        if (*code >= 0)
            reply.setResult(*code);
        else
            reply.setError(kFatal, kParamError, QStringLiteral("add profile failed:%1").arg(*code));
    });
    table.insert(QStringLiteral("pc.profile.getCurrentProfile"), [](auto& reply, const JsCall&) {
        const auto profile = ipc_interface::getProfile();
        if (agentAnswered(reply, profile))
            reply.setResult(QJsonValue(profileObject(*profile)));
    });
    table.insert(QStringLiteral("pc.profile.updateCurrentProfile"), [](auto& reply, const JsCall& call) {
        toolbox::JsDictionaryRef info;
        if (!argument(call.request, "updateInfo", info)) {
            reply.setError(kFatal, kParamError, QString());
            return;
        }
        ProfileInfo profile = toProfileInfo(info);
        const QString problem = toolbox::profileTextsProblem(profile);
        if (!problem.isEmpty()) {
            reply.setError(kFatal, kParamError, problem);
            return;
        }
        // The page cannot choose which profile changes: the id always comes from this program,
        // whatever the dictionary holds.
        profile.id = app_global::profileID();
        QString refused;
        const auto stored = ipc_interface::modifyProfile(profile, &refused);
        if (!refused.isEmpty())
            reply.setError(kFatal, kParamError, refused);
        else if (agentAnswered(reply, stored))
            reply.setResult(QJsonValue(profileObject(*stored)));
    });
    table.insert(QStringLiteral("pc.profile.removeProfile"), [](auto& reply, const JsCall& call) {
        int id = 0;
        // Without an id the answer is false and the agent is not asked.
        if (!argument(call.request, "id", id))
            reply.setResult(false);
        else
            setFlagResult(reply, ipc_interface::removeProfile(id));
    });
    table.insert(QStringLiteral("pc.profile.removeCurrentProfile"), [](auto& reply, const JsCall&) {
        // Marked before the call: the agent asks this program to close while it removes the profile, and
        // the page may be gone by its answer.
        std::optional<bool> removed;
        {
            // The removal object lives only inside this block, so its mark covers exactly the
            // removeProfile call and ends before the reply is set.
            const app_global::CurrentProfileRemoval removal;
            removed = ipc_interface::removeProfile(app_global::profileID());
        }
        setFlagResult(reply, removed);
    });
    table.insert(QStringLiteral("pc.config.getConfig"), [](auto& reply, const JsCall&) {
        const auto stored = ipc_interface::getUserConfig();
        if (!agentAnswered(reply, stored))
            return;
        const toolbox::utility_structs::UserConfig& config = *stored;
        // Three separate result keys. The stored field isDevelopModelEnable goes out under the
        // name isDevelopModeEnabled, the same name setConfig reads.
        reply.setResult(
            QStringLiteral("isLaunchAfterSystemStartupEnabled"), config.isLaunchAfterSystemStartupEnabled);
        reply.setResult(QStringLiteral("closeButtonAction"), config.closeButtonAction);
        reply.setResult(QStringLiteral("isDevelopModeEnabled"), config.isDevelopModelEnable);
    });
    table.insert(QStringLiteral("pc.config.setConfig"), [](auto& reply, const JsCall& call) {
        toolbox::JsDictionaryRef update;
        // A missing or non-dictionary updateInfo answers false without reading the stored config.
        if (!argument(call.request, "updateInfo", update))
            reply.setResult(false);
        else
            setFlagResult(reply, updateUserConfig(update));
    });
    table.insert(QStringLiteral("pc.config.getClientVersion"),
        [](auto& reply, const JsCall&) { reply.setResult(toolbox::Config::get()->version()); });
    table.insert(QStringLiteral("pc.config.getEnv"), [](auto& reply, const JsCall& call) {
        QString name;
        if (!argument(call.request, "name", name)) {
            // A missing name answers an empty string rather than an error.
            reply.setResult(QString());
            return;
        }
        const auto value = ipc_interface::getEnvVaule(name);
        if (agentAnswered(reply, value))
            reply.setResult(*value);
    });
    table.insert(QStringLiteral("pc.config.setEnv"), [](auto& reply, const JsCall& call) {
        QString name;
        QString value;
        // Name is checked before value, so when both are too large only the name's error is
        // reported. Both are checked against the same maxEnvTextBytes bound.
        if (!argument(call.request, "name", name) || !argument(call.request, "value", value))
            reply.setResult(false);
        else if (!toolbox::fitsEnvText(name))
            reply.setError(
                kFatal, kParamError, toolbox::tooLargeText(QStringLiteral("name"), toolbox::maxEnvTextBytes));
        else if (!toolbox::fitsEnvText(value))
            reply.setError(kFatal, kParamError,
                toolbox::tooLargeText(QStringLiteral("value"), toolbox::maxEnvTextBytes));
        else
            setEnvResult(reply, name, value);
    });
}

} // namespace js_api
