/*
 * Helpers for tests that run the agent stub. reserveBusPorts writes four free loopback ports into
 * the shared toolbox::Config, and must run before any stub starts. readRecord parses the stub's
 * record file into Events, which startedPids and callsToStart then filter. killStub ends one stub
 * and polls /proc until it is dead or the bound passes.
 */
#include "agent_stub_record.h"

#include "support/program_run.h"

#include <toolbox/config.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace agent_stub {

bool reserveBusPorts()
{
    int sockets[4] = { -1, -1, -1, -1 };
    int ports[4] = {};
    bool reserved = true;
    // Stops at the first socket that fails, so later slots stay at -1.
    for (int i = 0; i < 4 && reserved; ++i) {
        sockets[i] = ::socket(AF_INET, SOCK_STREAM, 0);
        // Binding port 0 lets the kernel choose a free port, which getsockname then reads back.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        reserved = sockets[i] >= 0
            && ::bind(sockets[i], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::getsockname(sockets[i], reinterpret_cast<sockaddr*>(&address), &length) == 0;
        ports[i] = ntohs(address.sin_port);
    }
    // All four held open together, so that they differ; closed before the stand-in binds them.
    for (int socket : sockets) {
        if (socket >= 0)
            ::close(socket);
    }
    if (!reserved)
        return false;
    toolbox::Config* table = toolbox::Config::get();
    // The order matters: ports[0..3] become server-receive, client-send, server-send and
    // client-receive.
    table->setServerRecvPort(ports[0]);
    table->setClientSendPort(ports[1]);
    table->setServerSendPort(ports[2]);
    table->setClientRecvPort(ports[3]);
    return true;
}

std::vector<Event> readRecord(const QString& path)
{
    std::vector<Event> record;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return record;
    // Empty lines, such as the trailing one, split into fewer than two fields and are skipped.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        Event event { QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1]), {} };
        // The JSON is taken from the rest of the line because it may contain spaces; for "call
        // getDir [\"a b\"]" the offset is 4 + 6 + 2 = 12. Text that is not a JSON array gives an
        // empty array.
        if (fields.size() > 2)
            event.parameters
                = QJsonDocument::fromJson(line.mid(fields[0].size() + fields[1].size() + 2)).array();
        record.push_back(event);
    }
    return record;
}

std::vector<pid_t> startedPids(const std::vector<Event>& record)
{
    std::vector<pid_t> pids;
    for (const Event& event : record) {
        // A pid that is not a number becomes 0.
        if (event.kind == QLatin1String("start"))
            pids.push_back(event.what.toInt());
    }
    return pids;
}

std::vector<Event> callsToStart(const std::vector<Event>& record, int start, const QString& method)
{
    std::vector<Event> calls;
    int starts = 0;
    for (const Event& event : record) {
        // Calls that come before the first start count as start 0; with "start, call A, start,
        // call A", asking for start 2 returns the second call.
        if (event.kind == QLatin1String("start"))
            ++starts;
        else if (starts == start && event.what == method)
            calls.push_back(event);
    }
    return calls;
}

namespace {

// Its sockets are closed once it is a zombie without threads: the first thread turns zombie while the
// others, which share its open files, may still be ending.
bool dead(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The process name in parentheses may itself contain ')', so the state letter is read two
    // characters past the last one.
    const int nameEnd = text.lastIndexOf(')');
    return nameEnd < 0
        || (text.mid(nameEnd + 2, 1) == "Z"
            && QDir(QStringLiteral("/proc/%1/task").arg(pid))
                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                    .size()
                <= 1);
}

} // namespace

void killStub(pid_t pid, const QString& program)
{
    // The program check leaves alone a pid that has since been reused by another program. Values
    // at or below 0 are excluded because kill with them signals whole groups.
    if (pid <= 0
        || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget()
            != QFileInfo(program).canonicalFilePath())
        return;
    ::kill(pid, SIGKILL);
    // Polls every 10 ms, and returns when the bound passes even if the process is still alive.
    const QDeadlineTimer bound(kivra_test::kHangBoundMs);
    while (!dead(pid) && !bound.hasExpired())
        QThread::msleep(10);
}

} // namespace agent_stub
