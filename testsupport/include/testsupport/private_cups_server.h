#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace testsupport {

// A CUPS daemon of the test's own, listening on a Unix socket in a temporary folder: a test may stop it
// where it stands (a server that hangs) and wake it again without disturbing the tests that share the
// server of scripts/test.sh. It is woken and ended with this object, and killed with the thread that made
// it, stopped or not, should the test die first. Construct and destroy on one thread.
class PrivateCupsServer
{
public:
    // Whom the daemon asks who they are before it does what they ask.
    enum class Authentication {
        Nobody,
        // Whoever makes a job (Create-Job): after the request, in place of the answer, as a site's
        // policy may have it.
        JobMakers,
    };

    explicit PrivateCupsServer(Authentication authentication = Authentication::Nobody);
    ~PrivateCupsServer();
    PrivateCupsServer(const PrivateCupsServer&) = delete;
    PrivateCupsServer& operator=(const PrivateCupsServer&) = delete;

    // True once the daemon takes connections.
    bool isRunning() const;
    // Why it does not run.
    const QString& error() const;
    // For CUPS_SERVER or cupsSetServer.
    const QByteArray& socketPath() const;

    // Stops the daemon's process (SIGSTOP): connections to it are still taken by the system, and nothing
    // answers them. True when the signal went.
    bool freeze();
    // Lets it go on (SIGCONT).
    bool wake();
    bool isFrozen() const;

private:
    bool writeConfiguration(Authentication authentication, QString& cupsdConf, QString& filesConf);
    bool start(const QString& cupsdConf, const QString& filesConf);
    bool waitUntilAnswering();

    QTemporaryDir dir_;
    QByteArray socketPath_;
    QString error_;
    pid_t pid_ = -1;
    bool running_ = false;
    bool frozen_ = false;
};

} // namespace testsupport
