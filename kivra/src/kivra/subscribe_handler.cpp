/*
 * Runs the program's one bus subscription. get() hands out a single function-local instance.
 * start() subscribes on the agent's client-receive port under the profile id and publishes the
 * handler in the file's atomic pointer; stop() clears that pointer before stopping. Each message
 * is decoded in onBusMessage and becomes a signal or a direct call, chosen by its topic. The
 * static reconnectAfterAgentStart reaches the handler only through that pointer, so it does
 * nothing while no subscription runs.
 */
#include "kivra/subscribe_handler.h"

#include "app_global/app_global.h"
#include "kivra/engine_access.h"

#include <postway/subscriber.h>
#include <toolbox/ipc_define/publish_msg.h>

#include <atomic>
#include <string>

namespace kivra {

namespace {

// The handler while its subscription runs.
std::atomic<SubscribeHandler*> subscribed { nullptr };

} // namespace

SubscribeHandler* SubscribeHandler::get()
{
    static SubscribeHandler handler;
    return &handler;
}

SubscribeHandler::SubscribeHandler()
    : subscriber_(std::make_unique<PostwayNameSpace::Subscriber>(nullptr))
{
}

SubscribeHandler::~SubscribeHandler()
{
    subscriber_->Stop();
}

bool SubscribeHandler::start()
{
    subscriber_->FollowPort([] { return app_global::clientRecvPort(); });
    const bool started
        = subscriber_->Start(app_global::clientRecvPort(), std::to_string(app_global::profileID()),
            [this](const char* data, unsigned int size, bool ended, void*&, unsigned int&) {
                onBusMessage(data, size, ended);
            });
    // Only a successful start publishes the handler, so a failed start leaves reconnects with
    // nothing to reach.
    if (started)
        subscribed = this;
    return started;
}

void SubscribeHandler::stop()
{
    // Cleared before the subscriber stops, so a reconnect that looks afterwards finds no handler.
    subscribed = nullptr;
    subscriber_->Stop();
}

void SubscribeHandler::reconnectAfterAgentStart()
{
    if (SubscribeHandler* handler = subscribed.load())
        handler->subscriber_->Reconnect();
}

void SubscribeHandler::onBusMessage(const char* data, unsigned int size, bool ended)
{
    // An ended stream or an exiting program drops the message before it is decoded.
    if (ended || app_global::isAppExiting()) {
        return;
    }
    toolbox::ipc_define::PublishMsg msg(QString(), QStringLiteral("notification"));
    msg.fromStdString(std::string(data, size));
    if (msg.type() == QLatin1String("notification")) {
        emit appNotify(msg.toString());
    }
    const QString topic = msg.topic();
    if (topic == QLatin1String("changeClientToForeground")) {
        emit changeMainWindowToFront();
    } else if (topic == QLatin1String("closeApp")) {
        // Checked again here and set before the emit, so repeated closeApp messages emit
        // exitMainWindow at most once.
        if (!app_global::isAppExiting()) {
            app_global::setAppExiting();
            emit exitMainWindow();
        }
    } else if (topic == QLatin1String("setupDownloadCompleted")) {
        emit setupDownloaded();
    } else if (topic == QLatin1String("readyToUpdateSettings")) {
        emit readyToUpdateSettings();
    } else if (topic == QLatin1String("systemPrintCompleted")) {
        completePendingPrint(msg.argumentAt(0).toString(), msg.argumentAt(1).toBool());
    } else if (topic == QLatin1String("pushMsgToBrowser")) {
        app_global::pushMsgToBrowsers(msg.argumentAt(0).toString());
    }
}

} // namespace kivra
