/*
 * Sends the agent's notifications through Sender. Each call builds a PublishMsg of its topic and
 * "notification", adds its arguments and publishes it to one profile, to every profile from
 * ProfileManager, or to the launcher as well. Page messages are MessageJson texts wrapped in a
 * pushMsgToBrowser notification. The closing calls block their thread, repeating their message
 * every 200 ms until the client goes away or a limit runs out.
 */
#include "storeops/service_utility/notify.h"

#include "service_utility/client_closing.h"
#include "storeops/profile/profile_manager.h"
#include "storeops/sender.h"

#include <toolbox/ipc_define/publish_msg.h>
#include <toolbox/js/message_json.h>
#include <toolbox/log/normal_log.h>
#include <toolbox/process.h>

#include <chrono>
#include <thread>

namespace storeops::utility {

using toolbox::ipc_define::PublishMsg;

namespace {

const QString kLauncherName = QStringLiteral("KV_LAUNCHER_NAME");
constexpr int kCloseAppAttempts = 50;
constexpr std::chrono::milliseconds kCloseRepeat { 200 };
// Sent as the argument of a printerHasChanged notification to one profile, in the slot where
// notifyAppPrinterModification puts its modification value.
constexpr int kPrinterEnabledStateChanged = 4;

void logMessage(int line, const QString& text)
{
    toolbox::log::NormalLog(QStringLiteral("message"), QStringLiteral("src/service_utility/notify"), line)
        << text;
}

PublishMsg notification(const QString& topic)
{
    return PublishMsg(topic, QStringLiteral("notification"));
}

void publishToEveryProfile(const PublishMsg& message)
{
    for (const auto& profile : ProfileManager::profileList())
        Sender::publishData(profile->id(), message);
}

void publishToLauncherAndEveryProfile(const PublishMsg& message)
{
    Sender::publishData(kLauncherName, message);
    publishToEveryProfile(message);
}

void pushPageMessage(const QString& name)
{
    pushMsgToAllBrowser(toolbox::MessageJson(name).toString());
}

} // namespace

void printOrderCallBack(int profileId, const QString& requestId, bool printed)
{
    PublishMsg message = notification(QStringLiteral("systemPrintCompleted"));
    message.addArgument(requestId);
    message.addArgument(printed);
    Sender::publishData(profileId, message);
}

void notifyAppPrinterModification(toolbox::utility_enum::PrinterModification modification)
{
    PublishMsg message = notification(QStringLiteral("printerHasChanged"));
    message.addArgument(static_cast<int>(modification));
    publishToEveryProfile(message);
}

void notifyAppPrinterEnabledStateChanged(int profileId)
{
    PublishMsg message = notification(QStringLiteral("printerHasChanged"));
    message.addArgument(kPrinterEnabledStateChanged);
    Sender::publishData(profileId, message);
}

void notifyAppNetworkStatus(const toolbox::utility_enum::NetErrType& state, const int& value)
{
    PublishMsg message = notification(QStringLiteral("networkHasChanged"));
    message.addArgument(static_cast<int>(state));
    message.addArgument(value);
    publishToEveryProfile(message);
}

void pushMsgToAllBrowser(const QString& text)
{
    PublishMsg message = notification(QStringLiteral("pushMsgToBrowser"));
    message.addArgument(text);
    // The launcher gets page messages too, before the profiles.
    publishToLauncherAndEveryProfile(message);
}

void pushPrintersHasChangedMsg()
{
    pushPageMessage(QStringLiteral("pc.print.printersHasChanged"));
}

void pushProfilesHasChangedMsg()
{
    pushPageMessage(QStringLiteral("pc.profile.profilesHasChanged"));
}

bool closeApp(int profileId)
{
    const PublishMsg message = notification(QStringLiteral("closeApp"));
    const auto profile = ProfileManager::profile(profileId);
    // An unknown profile counts as closed.
    if (!profile)
        return true;
    // At most 50 sends 200 ms apart, about ten seconds. The result is false when the profile is
    // still in use after them.
    for (int attempt = 0; attempt < kCloseAppAttempts && profile->isUsing(); ++attempt) {
        Sender::publishData(profileId, message);
        std::this_thread::sleep_for(kCloseRepeat);
    }
    return !profile->isUsing();
}

void closeClients(const std::function<bool()>& mainProgramRuns, std::chrono::milliseconds limit)
{
    logMessage(__LINE__, QStringLiteral("send launcher exit"));
    Sender::publishData(kLauncherName, notification(QStringLiteral("closeLauncher")));
    logMessage(__LINE__, QStringLiteral("send app exit"));
    // The profile list is taken once, so a profile added while closing receives no closeApp.
    const auto profiles = ProfileManager::profileList();
    const PublishMsg message = notification(QStringLiteral("closeApp"));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The checks come before each round, and the sleep can run past the deadline by up to 200 ms.
    // With the 30 s limit that makes at most about 150 rounds to every profile.
    while (mainProgramRuns() && std::chrono::steady_clock::now() < deadline) {
        for (const auto& profile : profiles) {
            Sender::publishData(profile->id(), message);
            logMessage(__LINE__, QStringLiteral("send app exit to : %1").arg(profile->id()));
        }
        std::this_thread::sleep_for(kCloseRepeat);
    }
}

void closeRelationalExe()
{
    closeClients([] { return toolbox::process::hasKivraAppRunning(); }, kCloseClientsLimit);
}

} // namespace storeops::utility
