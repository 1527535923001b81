#include "thrift_handler/handler_log.h"
#include "thrift_handler/operation_groups.h"
#include "thrift_handler/operation_seams.h"
#include "thrift_handler/operation_table.h"
#include "thrift_handler/reply_forms.h"
#include "thrift_handler/request_arguments.h"
#include "work_thread/work_thread_manager.h"

#include <storeops/db/json_db.h>
#include <storeops/db/json_db_browser.h>
#include <storeops/db/json_db_updater.h>
#include <storeops/profile/agent_context.h>
#include <storeops/profile/profile_manager.h>
#include <storeops/sender.h>
#include <storeops/service_utility.h>
#include <storeops/service_utility/notify.h>
#include <toolbox/ipc_define/publish_msg.h>
#include <toolbox/log/normal_log.h>
#include <toolbox/process.h>
#include <toolbox/stored_text_limits.h>
#include <toolbox/utility_structs/profile_info.h>
#include <toolbox/utility_structs/user_config.h>
#include <toolbox/utility_structs/window_info.h>

// The operations of profiles, user settings, window placement and environment values. They run on the IPC
// server thread, one request at a time.
namespace ThriftHandler {
namespace {

using storeops::ProfileManager;
using toolbox::ipc_define::PublishMsg;
using toolbox::ipc_define::RequestMsg;
using toolbox::ipc_define::ResponseMsg;
using toolbox::utility_structs::ProfileInfo;
using toolbox::utility_structs::UserConfig;
using toolbox::utility_structs::WindowInfo;

const QString kLauncherName = QStringLiteral("KV_LAUNCHER_NAME");

PublishMsg notification(const QString& topic)
{
    return PublishMsg(topic, QStringLiteral("notification"));
}

// A request naming no user or an unknown profile comes from a page's call that the client programs pass
// on: the page's matter, kept in the log and left off the terminal.
void logRefusal(int line, const QString& text)
{
    toolbox::log::NormalLog(QStringLiteral("error"), kLogSource, line, toolbox::log::Echo::DebugOnly) << text;
}

ResponseMsg heartBeat(const RequestMsg& request)
{
    const int id = profileIdArgument(request);
    if (id == -1)
        return emptyReply();
    const auto profile = ProfileManager::profile(id);
    if (!profile)
        return reply(request, { false });
    profile->setIsUsing(true);
    return reply(request, { true });
}

ResponseMsg getWindowInfo(const RequestMsg& request)
{
    const int id = profileIdArgument(request);
    if (id == -1)
        return emptyReply();
    const auto profile = ProfileManager::profile(id);
    if (!profile)
        return reply(request, { QString() });
    return reply(request, { profile->windowInfo().toJson() });
}

ResponseMsg setWindowInfo(const RequestMsg& request)
{
    int id = 0;
    if (!hasArgumentCount(request, 2) || !intArgument(request, 0, id))
        return emptyReply();
    const WindowInfo window = recordArgument<WindowInfo>(request, 1);
    const auto profile = ProfileManager::profile(id);
    if (!profile)
        return reply(request, { false });
    return reply(request, { profile->setWindowInfo(window) });
}

ResponseMsg getUserConfig(const RequestMsg& request)
{
    const int id = profileIdArgument(request);
    if (id == -1)
        return emptyReply();
    const auto profile = ProfileManager::profile(id);
    if (!profile)
        return reply(request, { QString() });
    return reply(request, { profile->userConfig().toJson() });
}

ResponseMsg setUserConfig(const RequestMsg& request)
{
    int id = 0;
    if (!hasArgumentCount(request, 2) || !intArgument(request, 0, id))
        return emptyReply();
    const UserConfig config = recordArgument<UserConfig>(request, 1);
    const auto profile = ProfileManager::profile(id);
    if (!profile)
        return reply(request, { false });
    const bool stored = profile->setUserConfig(config);
    if (stored)
        storeops::utility::updateStartupSetting();
    return reply(request, { stored });
}

ResponseMsg changeLauncherToForeground(const RequestMsg& request)
{
    storeops::Sender::publishData(kLauncherName, notification(QStringLiteral("changeLauncherToForeground")));
    return reply(request, { true });
}

ResponseMsg getProfileList(const RequestMsg& request)
{
    ResponseMsg response = reply(request);
    for (const auto& profile : ProfileManager::profileList())
        addRecord(response, profile->profileInfo());
    return response;
}

ResponseMsg getProfile(const RequestMsg& request)
{
    ResponseMsg response = reply(request);
    if (const auto profile = ProfileManager::profile(profileIdArgument(request)))
        addRecord(response, profile->profileInfo());
    return response;
}

// A main program that holds its profile's lock runs, even when its heartbeats are late: starting another
// one for the same profile would have two windows write one profile's settings.
bool isProfileRunning(const storeops::Profile& profile)
{
    return profile.isUsing() || toolbox::process::hasKivraProfileRunning(profile.id());
}

ResponseMsg launchApp(const RequestMsg& request)
{
    const int id = profileIdArgument(request);
    const auto profile = ProfileManager::profile(id);
    bool result = false;
    if (profile && isProfileRunning(*profile)) {
        storeops::Sender::publishData(id, notification(QStringLiteral("changeClientToForeground")));
        result = true;
    } else if (profile) {
        result = startKivra(id);
        if (result) {
            profile->setIsUsing(true);
            storeops::utility::pushProfilesHasChangedMsg();
        }
    }
    return reply(request, { result });
}

ResponseMsg addProfile(const RequestMsg& request)
{
    const ProfileInfo info = recordArgument<ProfileInfo>(request, 0);
    const QString problem = toolbox::profileTextsProblem(info);
    if (!problem.isEmpty()) {
        logRefusal(__LINE__, QStringLiteral("add profile failed: %1").arg(problem));
        return refusal(request, problem);
    }
    if (info.username.isEmpty() || info.ksid.isEmpty()) {
        // The user name tells which login failed; the login key never enters the log.
        logRefusal(__LINE__, QStringLiteral("add profile failed: user_name:%1").arg(info.username));
        return reply(request, { -1 });
    }
    QString refused;
    const auto profile = ProfileManager::addProfile(info, &refused);
    if (!profile && !refused.isEmpty())
        return refusal(request, refused);
    if (!profile)
        return reply(request, { -2 });
    ResponseMsg response = reply(request, { profile->id() });
    storeops::utility::pushProfilesHasChangedMsg();
    storeops::utility::updateStartupSetting();
    return response;
}

ResponseMsg modifyProfile(const RequestMsg& request)
{
    const QString text = textArgument(request, 0);
    if (text.isEmpty()) {
        logRefusal(__LINE__, QStringLiteral("modify Profile failed: new profile info json is empty"));
        return reply(request, { false });
    }
    const ProfileInfo info = ProfileInfo::fromJson(text);
    const QString problem = toolbox::profileTextsProblem(info);
    if (!problem.isEmpty()) {
        logRefusal(__LINE__, QStringLiteral("modify Profile failed: %1").arg(problem));
        return refusal(request, problem);
    }
    const auto profile = ProfileManager::profile(info.id);
    if (!profile) {
        logRefusal(__LINE__, QStringLiteral("get profile failed: %1").arg(info.id));
        return reply(request, { false });
    }
    QString refused;
    if (!profile->setProfileInfo(info, &refused) && !refused.isEmpty())
        return refusal(request, refused);
    ResponseMsg response = reply(request);
    addRecord(response, profile->profileInfo());
    storeops::utility::pushProfilesHasChangedMsg();
    return response;
}

ResponseMsg removeProfile(const RequestMsg& request)
{
    const int id = profileIdArgument(request);
    if (id == -1)
        return emptyReply();
    const auto profile = ProfileManager::profile(id);
    if (!profile) {
        logRefusal(__LINE__, QStringLiteral("get profile failed: %1").arg(id));
        return reply(request);
    }
    // Asks the profile's main program to close and waits for its heartbeats to stop, up to about 10 s.
    if (profile->isUsing() && !storeops::utility::closeApp(id))
        return reply(request, { false });
    const bool removed = ProfileManager::removeProfile(id);
    storeops::utility::pushProfilesHasChangedMsg();
    storeops::utility::updateStartupSetting();
    return reply(request, { removed });
}

ResponseMsg appExiting(const RequestMsg& request)
{
    const int id = profileIdArgument(request);
    if (id == -1)
        return emptyReply();
    bool known = false;
    if (const auto profile = ProfileManager::profile(id)) {
        profile->setIsUsing(false);
        storeops::utility::pushProfilesHasChangedMsg();
        known = true;
    }
    ResponseMsg response = reply(request, { known });
    // The last client program is leaving: the agent ends with it. The IPC server stops too, after this reply
    // got out (the bus keeps forwarding for a moment after its stop). A main program that gave up its closing
    // calls may have ended before this call is served: within its launch grace the watchdog still counts it,
    // and alone ends the agent after that grace; stopped now, it would leave an agent that serves nobody.
    if (!storeops::utility::hasRelationalExeRunning() && !startedKivraRecently()) {
        if (kivra_agent::WorkThreadManager* workers = kivra_agent::WorkThreadManager::get())
            workers->stop();
    }
    return response;
}

ResponseMsg getEnvVaule(const RequestMsg& request)
{
    if (!hasArgumentCount(request, 1))
        return emptyReply();
    return reply(request, { storeops::settingsStore().reader().getEnvSettings(textArgument(request, 0)) });
}

ResponseMsg setEnvVaule(const RequestMsg& request)
{
    if (!hasArgumentCount(request, 2))
        return emptyReply();
    QString refused;
    const bool stored = storeops::settingsStore().writer().setEnvSettings(
        textArgument(request, 0), textArgument(request, 1), &refused);
    return refused.isEmpty() ? reply(request, { stored }) : refusal(request, refused);
}

} // namespace

void registerProfileOperations(OperationTable& table)
{
    const struct
    {
        const char* name;
        Operation operation;
    } operations[] = {
        { "heartBeat", heartBeat },
        { "getWindowInfo", getWindowInfo },
        { "setWindowInfo", setWindowInfo },
        { "getUserConfig", getUserConfig },
        { "setUserConfig", setUserConfig },
        { "changeLauncherToForeground", changeLauncherToForeground },
        { "getProfileList", getProfileList },
        { "getProfile", getProfile },
        { "launchApp", launchApp },
        { "addProfile", addProfile },
        { "modifyProfile", modifyProfile },
        { "removeProfile", removeProfile },
        { "appExiting", appExiting },
        // Spelt so on the wire.
        { "getEnvVaule", getEnvVaule },
        { "setEnvVaule", setEnvVaule },
    };
    for (const auto& entry : operations)
        table.add(QString::fromLatin1(entry.name), entry.operation);
}

} // namespace ThriftHandler
