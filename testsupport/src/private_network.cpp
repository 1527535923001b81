#include "testsupport/private_network.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {
namespace {

constexpr int unavailableExit = 77;

} // namespace

PrivateNetworkResult runInPrivateNetwork(const std::function<std::string()>& body)
{
    PrivateNetworkResult result;
    int channel[2];
    if (::pipe(channel) != 0)
        return result;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::unshare(CLONE_NEWNET) != 0)
            ::_exit(unavailableExit);
        const std::string failure = body();
        const ssize_t written = ::write(channel[1], failure.data(), failure.size());
        ::_exit(written == static_cast<ssize_t>(failure.size()) ? 0 : 1);
    }
    ::close(channel[1]);
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof(buffer))) > 0;)
        result.failure.append(buffer, static_cast<size_t>(n));
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return result;
    result.available = WEXITSTATUS(status) != unavailableExit;
    if (result.available && WEXITSTATUS(status) != 0)
        result.failure += " (child exited with " + std::to_string(WEXITSTATUS(status)) + ")";
    return result;
}

namespace {

bool readLinkFlags(int fd, const char* name, ifreq& request)
{
    request = ifreq {};
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    return ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
}

} // namespace

bool waitForLinkRunning(const char* name)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool running = false;
    ifreq request {};
    for (int attempt = 0; attempt < 100 && !running; ++attempt) {
        running = readLinkFlags(fd, name, request) && (request.ifr_flags & IFF_RUNNING);
        if (!running)
            ::usleep(50 * 1000);
    }
    ::close(fd);
    return running;
}

bool waitForFinalAddresses()
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (std::system("ip -6 address show tentative 2>/dev/null | grep -q inet6") != 0)
            return true;
        ::usleep(50 * 1000);
    }
    return false;
}

bool setLinkUp(const char* name, bool up)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request {};
    bool ok = readLinkFlags(fd, name, request);
    if (ok) {
        request.ifr_flags = static_cast<short>(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return ok;
}

bool runIp(const std::string& arguments)
{
    return std::system(("ip " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

std::string bringUpIsolatedNetwork()
{
    // A veth pair stands in for a network card: both ends up make the link run. Its address is
    // from a documentation network and there is no default route, so nothing can leave.
    if (!setLinkUp("lo", true))
        return "could not bring lo up";
    if (!runIp("link add kv0 type veth peer name kv1") || !runIp("addr add 192.0.2.1/24 dev kv0")
        || !runIp("link set kv0 up") || !runIp("link set kv1 up"))
        return "could not make an interface";
    if (!waitForLinkRunning("kv0"))
        return "kv0 never came up";
    // The links' IPv6 addresses are tentative until the kernel has checked them, a second or two: a web
    // engine started meanwhile sees them change, takes it for a new network and fails the requests it
    // had under way ("network changed").
    if (!waitForFinalAddresses())
        return "the IPv6 addresses stayed tentative";
    return std::string();
}

} // namespace testsupport
