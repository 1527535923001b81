#pragma once

#include <QString>

#include <vector>

namespace testsupport {

// Loopback TCP connections held open, as a busy host holds them: each the client end of a connection to
// one of the object's listeners, whose own ends stay in the listeners' queues unaccepted. A connection
// costs one file descriptor of this process, whose limit is raised as far as it goes where it is too low,
// and two entries in the kernel's table of connections, as one between two of the host's processes does.
// Closed when the object ends.
class HeldConnections
{
public:
    explicit HeldConnections(int count);
    ~HeldConnections();
    HeldConnections(const HeldConnections&) = delete;
    HeldConnections& operator=(const HeldConnections&) = delete;

    // Whether all `count` connections are open; error() says why not.
    bool isHeld() const { return error_.isEmpty(); }
    QString error() const { return error_; }

private:
    std::vector<int> listeners_;
    std::vector<int> clients_;
    QString error_;
};

} // namespace testsupport
