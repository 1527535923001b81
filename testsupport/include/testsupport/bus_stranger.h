#pragma once

#include <QByteArray>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

// Someone else's listener on loopback ports the programs dial: a port of a dead agent that another account
// took, or a bus of another session. Each connection gets a ZeroMQ greeting as a server of the chosen
// mechanism; with refuse, the stranger answers the peer's first command with a refusal (an ERROR command,
// which makes ZeroMQ give that address up). It keeps every byte it receives. It speaks no further: without
// the agent's keys it can say nothing a peer of the bus would take.
// Construct, listen and destroy on one thread; the getters from any thread.
class BusStranger
{
public:
    enum class Mechanism { Curve, Plain, Null };

    BusStranger(Mechanism mechanism, bool refuse);
    ~BusStranger();
    BusStranger(const BusStranger&) = delete;
    BusStranger& operator=(const BusStranger&) = delete;

    // Listens on 127.0.0.1:port (0 for a free one) too; the port, or -1 when it is taken. Before start().
    int listen(int port);
    void start();

    // Every byte received so far, of all connections in arrival order.
    QByteArray received() const;
    int connections() const { return connections_; }
    // The commands a peer sent after its greeting (one per connection is all a bus peer sends here).
    int commands() const { return commands_; }

private:
    struct Connection
    {
        QByteArray input;
        bool answered = false;
    };

    void serve();
    void accept(int listener);
    // False when the connection ended.
    bool read(int fd, Connection& connection);

    Mechanism mechanism_;
    bool refuse_;
    std::vector<int> listeners_;
    std::map<int, Connection> connectionsByFd_;
    int stopEvent_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    QByteArray received_;
    std::atomic<int> connections_ { 0 };
    std::atomic<int> commands_ { 0 };
};

} // namespace testsupport
