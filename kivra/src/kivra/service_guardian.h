#pragma once

#include <QObject>

#include <atomic>

class QThread;

namespace kivra {

// Keeps the agent alive for this program: on a thread of its own, every 5 s it either sends the agent a
// heartbeat for this profile or, when no agent runs, starts one; the look that finds a started agent
// running has the bus subscription reconnect. The first look comes 1 s after start.
class ServiceGuardian : public QObject
{
    Q_OBJECT

public:
    ServiceGuardian();
    ~ServiceGuardian() override;

    // Starts the thread unless it already runs.
    void start();
    // Sets the stop flag and waits for the thread: at most one 1 s sleep plus one heartbeat or start.
    void stop();
    bool isRunning() const;

private slots:
    void guard();

private:
    QThread* thread_;
    std::atomic<bool> stop_ { false };
    std::atomic<bool> running_ { false };
};

} // namespace kivra
