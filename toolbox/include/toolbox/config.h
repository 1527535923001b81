#pragma once

#include <QSharedMemory>
#include <QString>

namespace toolbox {

// The four message-bus ports that every program of the user shares through named shared memory
// (four 32-bit integers). The first program creates the table with the defaults; the agent stores the
// ports it really bound, and programs read the table on every call. Without a table the getters give
// the defaults. Getters and setters may be called from any thread.
class Config
{
public:
    static Config* get();

    // Attaches to the table, creating it when it doesn't exist yet.
    Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    int serverRecvPort() const { return port(ServerRecv); }
    int serverSendPort() const { return port(ServerSend); }
    int clientRecvPort() const { return port(ClientRecv); }
    int clientSendPort() const { return port(ClientSend); }
    void setServerRecvPort(int port) { setPort(ServerRecv, port); }
    void setServerSendPort(int port) { setPort(ServerSend, port); }
    void setClientRecvPort(int port) { setPort(ClientRecv, port); }
    void setClientSendPort(int port) { setPort(ClientSend, port); }

    QString version() const;

private:
    enum Slot { ServerRecv = 0, ServerSend = 1, ClientRecv = 2, ClientSend = 3, SlotCount = 4 };

    int port(Slot slot) const;
    void setPort(Slot slot, int port);

    QSharedMemory table_;
};

} // namespace toolbox
