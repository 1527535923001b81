#pragma once

#include <QProcess>
#include <QStringList>

#include <string>
#include <sys/types.h>

namespace testsupport {

// Another local account, for tests of what a second account on the machine can do to the user's files and
// programs: a user and group id that no account or group of the machine names, so that nothing is added
// to the machine. Only root can act as it (through setpriv). Its home, XDG and temporary folders lie in a
// folder of its own under /tmp, made by prepare() and removed with the object. Made and destroyed on one
// thread; the rest from any thread, and from a child forked after prepare().
class OtherAccount
{
public:
    OtherAccount() = default;
    ~OtherAccount();
    OtherAccount(const OtherAccount&) = delete;
    OtherAccount& operator=(const OtherAccount&) = delete;

    // Once, before the rest. Empty when this process can run programs as the account; else why not, for the
    // test to skip with.
    std::string prepare();

    // Its user id, also its group id.
    uid_t id() const { return id_; }
    // Its home folder, which it owns.
    QString home() const { return home_; }

    // Starts the intruder program (testsupport/programs/bus_intruder_main.cpp) as the account, with its
    // standard input open (the lock command holds its locks until it ends) and its output to read. Not
    // started unless prepare() found an id.
    void startIntruder(QProcess& process, const QStringList& arguments) const;
    // Runs the intruder as the account to its end (killed after boundMs, which only catches a hang): its
    // output lines.
    QStringList runIntruder(const QStringList& arguments, int boundMs = 120000) const;

private:
    std::string makeHome();

    uid_t id_ = 0;
    QString home_;
};

} // namespace testsupport
