#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace PostwayNameSpace {
class Subscriber;
}

namespace kivra {

// The program's subscription to the notices the agent publishes to its profile id: every notice goes to
// the desktop notices first, then by topic to the main window (queued to the GUI thread), to the pending
// print replies or into every open page. First made on the GUI thread (runMainWindow).
class SubscribeHandler : public QObject
{
    Q_OBJECT

public:
    static SubscribeHandler* get();
    ~SubscribeHandler() override;

    // Subscribes to the agent's client-receive port, following the port table when it moves.
    bool start();
    void stop();
    // The agent was started again: the subscription, when it runs, connects anew. Any thread.
    static void reconnectAfterAgentStart();
    // The reaction to one message; runs on the bus's subscriber thread.
    void onBusMessage(const char* data, unsigned int size, bool ended);

signals:
    void setupDownloaded();
    void readyToUpdateSettings();
    void changeMainWindowToFront();
    void exitMainWindow();
    void appNotify(QString msg);

private:
    SubscribeHandler();

    std::unique_ptr<PostwayNameSpace::Subscriber> subscriber_;
};

} // namespace kivra
