/*
 * Finds, opens and writes to printer port device nodes under the device root. presentPorts scans
 * /dev and /dev/usb, keeps entries whose names match the port pattern and that are character
 * devices (or FIFOs when the root is a fixture), and sorts them by the order of kPortKinds, then
 * by number. openPort takes only such names and checks the type again on the opened descriptor.
 * writeAll pushes bytes through a descriptor that may be non-blocking, polling whenever the buffer
 * is full and stopping once the write limit is over or the port stalls.
 */
#include "platform/device_nodes.h"

#include "hostos/print/device_root.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

namespace hostos::platform {
namespace {

// The kinds in the order they are listed; the number after the kind orders the ports of one kind.
const char* const kPortKinds[] = { "lp", "usb/lp", "ttyS", "ttyUSB", "ttyACM" };

const QRegularExpression& portNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(lp|usb/lp|ttyS|ttyUSB|ttyACM)(\\d+)$"));
    return pattern;
}

bool isDeviceNodeMode(mode_t mode)
{
    // FIFOs count as ports only when DeviceRoot reports a fixture; otherwise only character
    // devices do.
    return S_ISCHR(mode) || (S_ISFIFO(mode) && print::DeviceRoot::isFixture());
}

bool isDeviceNode(const QString& path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && isDeviceNodeMode(status.st_mode);
}

struct PortOrder
{
    int kind = 0;
    qulonglong number = 0;
};

PortOrder portOrder(const QString& name)
{
    const QRegularExpressionMatch match = portNamePattern().match(name);
    const QString kind = match.captured(1);
    const auto* found = std::find_if(std::begin(kPortKinds), std::end(kPortKinds),
        [&](const char* k) { return kind == QLatin1String(k); });
    // Only names that match the pattern reach here, so the kind is always found: "usb/lp2" gives
    // kind 1, number 2, sorting after every "lp" port.
    return PortOrder { static_cast<int>(found - std::begin(kPortKinds)), match.captured(2).toULongLong() };
}

void appendPortsIn(const QString& folder, const QString& prefix, QList<QString>& ports)
{
    // QDir::System is what lists device nodes and FIFOs; QDir::Files alone would skip them.
    const QStringList names = QDir(print::DeviceRoot::path(folder)).entryList(QDir::System | QDir::Files);
    for (const QString& name : names) {
        const QString port = prefix + name;
        if (DeviceNodes::isPortName(port) && isDeviceNode(print::DeviceRoot::path(folder + "/" + name)))
            ports.append(port);
    }
}

} // namespace

bool DeviceNodes::isPortName(const QString& name)
{
    return portNamePattern().match(name).hasMatch();
}

QList<QString> DeviceNodes::presentPorts()
{
    QList<QString> ports;
    appendPortsIn(QStringLiteral("/dev"), QString(), ports);
    appendPortsIn(QStringLiteral("/dev/usb"), QStringLiteral("usb/"), ports);
    std::sort(ports.begin(), ports.end(), [](const QString& a, const QString& b) {
        const PortOrder left = portOrder(a);
        const PortOrder right = portOrder(b);
        // The number compares as a number, so "ttyS10" sorts after "ttyS2", which string order
        // would reverse.
        return left.kind != right.kind ? left.kind < right.kind : left.number < right.number;
    });
    return ports;
}

UniqueFd DeviceNodes::openPort(const QString& portName, int flags)
{
    if (!isPortName(portName))
        return UniqueFd();
    const QByteArray path = QFile::encodeName(print::DeviceRoot::path("/dev/" + portName));
    // O_CREAT is masked off so a missing node is never created as a plain file; O_NOCTTY keeps a
    // tty port from becoming the controlling terminal.
    UniqueFd fd(::open(path.constData(), (flags & ~O_CREAT) | O_NOCTTY | O_CLOEXEC));
    struct stat status = {};
    // The type is checked on the opened descriptor itself, so the file written to is the one that
    // was checked.
    if (!fd.isValid() || ::fstat(fd.get(), &status) != 0 || !isDeviceNodeMode(status.st_mode))
        return UniqueFd();
    return fd;
}

bool DeviceNodes::writeAll(int fd, const char* data, int length, std::chrono::milliseconds stallTimeout,
    const print::WriteLimit& limit)
{
    int written = 0;
    while (written < length) {
        if (limit.isOver())
            return false;
        const ssize_t result = ::write(fd, data + written, static_cast<size_t>(length - written));
        if (result > 0) {
            written += static_cast<int>(result);
            limit.tookBytes();
            continue;
        }
        if (result < 0 && errno == EINTR)
            continue;
        // A write of zero bytes, or any error other than a full buffer, ends the print.
        if (result == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        // A wait cut short by the limit ends the print at the next turn; only a full stall fails here.
        const std::chrono::milliseconds wait = limit.remaining(stallTimeout);
        pollfd waitFor = { fd, POLLOUT, 0 };
        const int ready = ::poll(&waitFor, 1, static_cast<int>(wait.count()));
        if (ready == 0 && wait == stallTimeout)
            return false;
        // A poll interrupted by a signal loops back to the limit check and the write.
        if (ready < 0 && errno != EINTR)
            return false;
        // POLLERR or POLLNVAL end the write; any other ready event goes back to writing.
        if (ready > 0 && (waitFor.revents & (POLLERR | POLLNVAL)) != 0)
            return false;
    }
    return true;
}

} // namespace hostos::platform
