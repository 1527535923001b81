/*
 * Reports the TCP ports that a process and all its descendants listen on, read from /proc. It
 * first takes the tree of processes below the root from each process's parent field. For each
 * process in that tree it gathers the socket inodes its descriptors point at. It then keeps only
 * those listening entries of the namespace's tcp and tcp6 tables whose inode the process holds.
 * The ports come back deduplicated and in ascending order.
 */
#include "testsupport/tcp_listeners.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace testsupport {
namespace {

// The parent of a process, from the field after the command (which may hold blanks and brackets).
pid_t parentOf(const QString& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The stat line is "pid (command) state ppid ...". Skipping past the last ")" and its blank
    // leaves state first and parent second, so "42 (a) b) S 7 ..." gives "S 7 ..." and so 7.
    // Unreadable files give -1, as for a process already gone.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toInt() : -1;
}

// Descendants of root taken from one snapshot of /proc; processes started after the scan are
// missed.
QList<pid_t> processTree(pid_t root)
{
    QList<pid_t> tree { root };
    QList<QPair<pid_t, pid_t>> parents;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (number)
            parents.append({ pid, parentOf(entry) });
    }
    // Index loop, since the tree grows while it is walked and children appended late must have
    // their own children found too; the contains check keeps each PID once.
    for (int i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == tree.at(i) && !tree.contains(pid))
                tree.append(pid);
        }
    }
    return tree;
}

// Inodes of the sockets a process holds, from its /proc fd links; an unreadable fd folder gives an
// empty set.
QSet<QByteArray> socketInodes(pid_t pid)
{
    QSet<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // Socket links point at no real path, so System is needed to list them among the entries.
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        // symLinkTarget gives an absolute path under the fd folder, so only the last part is the
        // "socket:[N]" text.
        const QString name = QFileInfo(target).fileName();
        if (name.startsWith(QLatin1String("socket:[")))
            inodes.insert(name.mid(8, name.size() - 9).toLatin1());
    }
    return inodes;
}

// Listening sockets of the process's network namespace: their inode and port.
QList<QPair<QByteArray, int>> listeningSockets(pid_t pid)
{
    QList<QPair<QByteArray, int>> sockets;
    for (const char* table : { "tcp", "tcp6" }) {
        QFile file(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(QLatin1String(table)));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // sl local remote st tx:rx tr:when retrnsmt uid timeout inode
            if (fields.size() < 10 || fields.at(3) != "0A")
                continue;
            const QByteArray local = fields.at(1);
            // The port is the hex after the local address's last colon, so "0100007F:1F90" gives
            // 0x1F90 = 8080. The table covers the whole namespace, which is why inodes are matched
            // later.
            sockets.append({ fields.at(9), local.mid(local.lastIndexOf(':') + 1).toInt(nullptr, 16) });
        }
    }
    return sockets;
}

} // namespace

QList<int> listeningTcpPorts(pid_t process)
{
    QSet<int> ports;
    for (const pid_t pid : processTree(process)) {
        const QSet<QByteArray> inodes = socketInodes(pid);
        for (const auto& [inode, port] : listeningSockets(pid)) {
            // Only sockets this very process holds count, not others sharing its namespace.
            if (inodes.contains(inode))
                ports.insert(port);
        }
    }
    // The set drops ports seen twice, as when several processes of the tree share one socket.
    QList<int> sorted = ports.values();
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

} // namespace testsupport
