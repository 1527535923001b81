/*
 * Runs a test's own cupsd in the foreground from a private folder. The constructor writes
 * cups-files.conf and cupsd.conf there, forks and execs cupsd, and polls its Unix socket until a
 * connection succeeds. It records the first failure in error_ and the outcome in running_. freeze
 * and wake stop and continue the daemon with SIGSTOP and SIGCONT, so a test can meet a server that
 * hangs. The destructor continues and terminates the daemon, sends SIGKILL after the grace period
 * and reaps it.
 */
#include "testsupport/private_cups_server.h"

#include "testsupport/hang_bound.h"

#include <QDir>
#include <QFile>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace testsupport {
namespace {

using namespace std::chrono_literals;

// How long the daemon is given to end on SIGTERM before it is killed.
constexpr auto kStopGrace = 10s;

// The daemon's rules of access, the part of cupsd.conf after the listener. Who makes a job is asked on the
// daemon's socket, where libcups answers with the credentials of the process on the other end.
QByteArray accessRules(PrivateCupsServer::Authentication authentication)
{
    // With JobMakers, Create-Job requires Basic authentication of a valid user; otherwise the
    // policy holds only the catch-all Limit.
    const char* const jobMakers = authentication == PrivateCupsServer::Authentication::JobMakers
        ? "  <Limit Create-Job>\n    AuthType Basic\n    Require valid-user\n    Order deny,allow\n  "
          "</Limit>\n"
        : "";
    // Every location allows all clients, and Limit All with deny,allow and no rules lets through
    // any operation not limited before it.
    return QByteArray("DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Policy default>\n")
        + jobMakers + "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // True only if the whole text was written; a short write counts as failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

bool connects(const QByteArray& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // At most sizeof(sun_path) - 1 bytes are copied, so the zeroed last byte ends the string.
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    // A successful connect shows cupsd is listening; the socket is closed at once because only the
    // answer matters.
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

PrivateCupsServer::PrivateCupsServer(Authentication authentication)
{
    QString cupsdConf;
    QString filesConf;
    // Each step runs only after the one before it succeeded, so error_ names the first step that
    // failed.
    running_ = writeConfiguration(authentication, cupsdConf, filesConf) && start(cupsdConf, filesConf)
        && waitUntilAnswering();
}

PrivateCupsServer::~PrivateCupsServer()
{
    // Nothing to stop when fork failed or cupsd ended during start and was reaped there.
    if (pid_ <= 0)
        return;
    // A stopped daemon keeps a SIGTERM pending until it goes on.
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGTERM);
    // The daemon gets kStopGrace, 10 s, to end on SIGTERM.
    const auto guard = std::chrono::steady_clock::now() + kStopGrace;
    // Polls every 10 ms: waitpid with WNOHANG returns 0 while the daemon lives and its pid once it
    // has been reaped.
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > guard) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
}

bool PrivateCupsServer::isRunning() const
{
    return running_;
}

const QString& PrivateCupsServer::error() const
{
    return error_;
}

const QByteArray& PrivateCupsServer::socketPath() const
{
    return socketPath_;
}

bool PrivateCupsServer::freeze()
{
    // Only a running daemon is stopped; a failed kill sets frozen_ to false.
    frozen_ = running_ && ::kill(pid_, SIGSTOP) == 0;
    return frozen_;
}

bool PrivateCupsServer::wake()
{
    const bool woken = running_ && ::kill(pid_, SIGCONT) == 0;
    // frozen_ is cleared only when SIGCONT was sent; a failed wake leaves it as it was.
    frozen_ = frozen_ && !woken;
    return woken;
}

bool PrivateCupsServer::isFrozen() const
{
    return frozen_;
}

// The set-up of scripts/lib/services.sh's start_cupsd, in a folder of this object's own.
bool PrivateCupsServer::writeConfiguration(
    Authentication authentication, QString& cupsdConf, QString& filesConf)
{
    // dir_ is this object's temporary folder, and everything cupsd uses lives under its cups
    // subfolder.
    const QString root = dir_.path() + QStringLiteral("/cups");
    QDir folders;
    for (const char* sub : { "/spool/tmp", "/cache", "/state", "/log" }) {
        // mkpath also makes missing parents, so spool is made together with spool/tmp.
        if (!folders.mkpath(root + QLatin1String(sub))) {
            error_ = QStringLiteral("cannot make ") + root + QLatin1String(sub);
            return false;
        }
    }
    // Backends run as the lp user and read the spooled documents below this folder.
    for (const QString& folder : { dir_.path(), root })
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    // The same path is polled by connects and handed out by socketPath.
    socketPath_ = QFile::encodeName(root + QStringLiteral("/cups.sock"));
    cupsdConf = root + QStringLiteral("/cupsd.conf");
    filesConf = root + QStringLiteral("/cups-files.conf");
    const QByteArray r = QFile::encodeName(root);
    // cups-files.conf places the server root, spool, temp, cache, state, log and printcap paths in
    // the folder and turns off file: device URIs; cupsd.conf listens only on the Unix socket.
    const bool written
        = writeFile(filesConf,
              "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nTempDir " + r + "/spool/tmp\nCacheDir " + r
                  + "/cache\nStateDir " + r + "/state\nAccessLog " + r + "/log/access_log\nErrorLog " + r
                  + "/log/error_log\nPageLog " + r + "/log/page_log\nPrintcap " + r
                  + "/printcap\nSystemGroup root\nFileDevice No\n")
        && writeFile(cupsdConf,
            "Listen " + socketPath_ + "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                + accessRules(authentication));
    if (!written)
        error_ = QStringLiteral("cannot write the configuration in ") + root;
    return written;
}

bool PrivateCupsServer::start(const QString& cupsdConf, const QString& filesConf)
{
    const QByteArray cupsd = QFile::encodeName(cupsdConf);
    const QByteArray files = QFile::encodeName(filesConf);
    // Taken before fork so the child can tell whether its parent has already gone.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Killed with the thread that made it, even stopped: a test that dies leaves no daemon behind.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, the death signal would never come, so the
        // child ends at once.
        if (::getppid() != parent)
            ::_exit(1);
        ::execlp("cupsd", "cupsd", "-f", "-c", cupsd.constData(), "-s", files.constData(),
            static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid_ < 0)
        error_ = QStringLiteral("cannot start cupsd: ") + QString::fromLocal8Bit(std::strerror(errno));
    return pid_ > 0;
}

bool PrivateCupsServer::waitUntilAnswering()
{
    // kHangBound caps how long cupsd has to start answering.
    const auto guard = std::chrono::steady_clock::now() + kHangBound;
    while (!connects(socketPath_)) {
        // cupsd runs with -f, so it stays the forked child; once it has exited and been reaped,
        // pid_ becomes -1 so the destructor signals nothing.
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = QStringLiteral("cupsd ended at its start; see ") + dir_.path()
                + QStringLiteral("/cups/log/error_log");
            return false;
        }
        // On timeout pid_ stays set, so the destructor still stops the daemon.
        if (std::chrono::steady_clock::now() > guard) {
            error_ = QStringLiteral("cupsd did not take connections");
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

} // namespace testsupport
