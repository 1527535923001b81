#pragma once

#include <QJsonArray>
#include <QString>

#include <vector>

#include <sys/types.h>

// The agent stand-in ("kivra_agent" built from tests/agent_stub) as its tests see it: the port table
// it binds and the record it keeps of its starts and of the calls it gets.
namespace agent_stub {

// One line of the record.
struct Event
{
    QString kind; // "start" or "call"
    QString what; // the pid, or the method
    QJsonArray parameters;
};

// Points the port table at four loopback ports free at this moment, so that every stand-in the test
// starts binds those, not the shared defaults.
bool reserveBusPorts();

// The record at that path, oldest first; empty when there is none yet.
std::vector<Event> readRecord(const QString& path);
// The pids of the starts in the record.
std::vector<pid_t> startedPids(const std::vector<Event>& record);
// The calls of that method that the stand-in of the given start (counted from 1) received.
std::vector<Event> callsToStart(const std::vector<Event>& record, int start, const QString& method);

// Kills (SIGKILL) the process when it still runs that program, and waits (bounded) until it died, its
// ports free; anything else under that pid is left alone.
void killStub(pid_t pid, const QString& program);

} // namespace agent_stub
