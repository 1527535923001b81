// What another local account can try against a user's programs, run as that account (setpriv). Each
// command prints one line per target:
//   read <path>...               "<path> read" or "<path> refused: <reason>"
//   make <path>...               makes the folder (mode 0777): "<path> made" or "<path> refused: <reason>"
//   lock <path>...               makes and locks the file as a program's single instance would: "<path>
//                                locked" or "<path> refused: <reason>"; locks are held until standard
//                                input ends
//   call <port>...               a request without the user's keys (none, a password, a key pair of its
//                                own): "<port> answered" or "<port> no answer"
//   listen <port>...             "ready", then at the first line of standard input holds the ports as a
//                                bus would that refuses every handshake: "<port> listening" or "<port>
//                                taken", "refused a peer" at each refusal, and when standard input ends
//                                "received <hex>", every byte the user's programs sent
//   publish <port> <target> <payload>...
//                                "ready", then at the first line of standard input publishes the notices in
//                                turn on the port, with a key pair of its own, until standard input ends:
//                                "<port> publishing" or "<port> taken"
// Ready before the line, the test can take a port the moment its owner dies: a busy machine starts a
// program more slowly than the user's programs come back.
#include <testsupport/bus_stranger.h>

#include <zmq.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string reason()
{
    return std::string("refused: ") + std::strerror(errno);
}

void waitForEndOfInput()
{
    std::string ignored;
    while (std::getline(std::cin, ignored)) { }
}

void waitForGo()
{
    std::cout << "ready" << std::endl;
    std::string ignored;
    std::getline(std::cin, ignored);
}

// False once standard input ended; waits up to the time for it.
bool inputOpen(std::chrono::milliseconds wait)
{
    pollfd input { STDIN_FILENO, POLLIN, 0 };
    if (::poll(&input, 1, static_cast<int>(wait.count())) <= 0)
        return true;
    char ignored[256];
    return ::read(STDIN_FILENO, ignored, sizeof(ignored)) > 0;
}

int readFiles(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        char byte = 0;
        if (fd >= 0 && ::read(fd, &byte, 1) >= 0)
            std::cout << path << " read" << std::endl;
        else
            std::cout << path << ' ' << reason() << std::endl;
        if (fd >= 0)
            ::close(fd);
    }
    return 0;
}

int makeFolders(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        if (::mkdir(path.c_str(), 0777) == 0 && ::chmod(path.c_str(), 0777) == 0)
            std::cout << path << " made" << std::endl;
        else
            std::cout << path << ' ' << reason() << std::endl;
    }
    return 0;
}

int lockFiles(const std::vector<std::string>& paths)
{
    std::vector<int> held;
    for (const std::string& path : paths) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        struct flock lock
        {
        };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
            std::cout << path << " locked" << std::endl;
            held.push_back(fd);
        } else {
            std::cout << path << ' ' << reason() << std::endl;
            if (fd >= 0)
                ::close(fd);
        }
    }
    waitForEndOfInput();
    for (const int fd : held)
        ::close(fd);
    return 0;
}

std::string ownKey(bool publicHalf)
{
    static char publicText[41] = {};
    static char secretText[41] = {};
    if (publicText[0] == 0)
        zmq_curve_keypair(publicText, secretText);
    return publicHalf ? publicText : secretText;
}

int call(const std::vector<std::string>& ports)
{
    zmq::context_t context(1, 16);
    for (const std::string& port : ports) {
        bool answered = false;
        for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
            zmq::socket_t socket(context, zmq::socket_type::req);
            socket.set(zmq::sockopt::linger, 0);
            socket.set(zmq::sockopt::rcvtimeo, 1000);
            if (attempt == 1) {
                socket.set(zmq::sockopt::plain_username, "kivra");
                socket.set(zmq::sockopt::plain_password, "guess");
            } else if (attempt == 2) {
                // Its own pair, and its own guess of the agent's key: the real one is in a file it can't
                // read.
                socket.set(zmq::sockopt::curve_serverkey, ownKey(true));
                socket.set(zmq::sockopt::curve_publickey, ownKey(true));
                socket.set(zmq::sockopt::curve_secretkey, ownKey(false));
            }
            socket.connect("tcp://127.0.0.1:" + port);
            const std::string request = R"({"id":"x","method":"getProfileList","parameters":[]})";
            // A peer that refused the handshake before the send leaves nothing to send on (ZeroMQ does not
            // dial it again): no answer, and no receive on a socket that sent nothing.
            if (!socket.send(zmq::buffer(request), zmq::send_flags::dontwait))
                continue;
            zmq::message_t reply;
            answered = socket.recv(reply).has_value();
        }
        std::cout << port << (answered ? " answered" : " no answer") << std::endl;
    }
    return 0;
}

int listen(const std::vector<std::string>& ports)
{
    waitForGo();
    testsupport::BusStranger stranger(testsupport::BusStranger::Mechanism::Curve, true);
    for (const std::string& port : ports)
        std::cout << port << (stranger.listen(std::stoi(port)) > 0 ? " listening" : " taken") << std::endl;
    stranger.start();
    int refused = 0;
    while (inputOpen(std::chrono::milliseconds(50))) {
        for (; refused < stranger.commands(); ++refused)
            std::cout << "refused a peer" << std::endl;
    }
    std::cout << "received " << stranger.received().toHex().toStdString() << std::endl;
    return 0;
}

int publish(const std::string& port, const std::string& target, const std::vector<std::string>& payloads)
{
    waitForGo();
    zmq::context_t context(1, 16);
    zmq::socket_t socket(context, zmq::socket_type::pub);
    socket.set(zmq::sockopt::linger, 0);
    socket.set(zmq::sockopt::curve_server, true);
    socket.set(zmq::sockopt::curve_secretkey, ownKey(false));
    try {
        socket.bind("tcp://127.0.0.1:" + port);
    } catch (const zmq::error_t&) {
        std::cout << port << " taken" << std::endl;
        return 0;
    }
    std::cout << port << " publishing" << std::endl;
    do {
        for (const std::string& payload : payloads) {
            socket.send(zmq::buffer(target), zmq::send_flags::sndmore);
            socket.send(zmq::buffer(payload), zmq::send_flags::none);
        }
    } while (inputOpen(std::chrono::milliseconds(50)));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string command = arguments.empty() ? std::string() : arguments[0];
    const std::vector<std::string> rest(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    if (command == "read")
        return readFiles(rest);
    if (command == "make")
        return makeFolders(rest);
    if (command == "lock")
        return lockFiles(rest);
    if (command == "call")
        return call(rest);
    if (command == "listen" && !rest.empty())
        return listen(rest);
    if (command == "publish" && rest.size() >= 3)
        return publish(rest[0], rest[1], std::vector<std::string>(rest.begin() + 2, rest.end()));
    std::cerr << "usage: see the head of bus_intruder_main.cpp\n";
    return 64;
}
