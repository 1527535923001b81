#pragma once

#include <QString>

#include <atomic>
#include <cstdint>

namespace toolbox {

// The four message-bus ports that every program of the user shares: a table of four 32-bit integers in the
// file "Dumel_Kivra_PORT_LIST" of the user's private runtime folder (beside the lock files), mapped into
// each program. The first program creates the table with the defaults; the agent stores the ports it
// really bound, and programs read the table on every call. A table file that is not the user's own
// regular 0600 file of the table's size is refused with a log entry and never used: another account
// must not steer the programs to its own broker. Without a table the getters give the defaults and the
// setters do nothing. Getters and setters may be called from any thread.
class Config
{
public:
    static Config* get();

    // Maps the table, creating it when it doesn't exist yet.
    Config();
    ~Config();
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

    // The mapped table, or null.
    std::atomic<std::int32_t>* words_ = nullptr;
};

} // namespace toolbox
