#pragma once

#include <QProcess>
#include <QStringList>

#include <string>

namespace testsupport {

// Another local account, "kivra-other", for tests of what a second account on the machine can do to the
// user's files and programs. Made with useradd when missing (no home folder, no login), kept afterwards;
// only root can make it and act as it (through setpriv). Any thread.
class OtherAccount
{
public:
    // Empty when the account exists and this process can run programs as it; else why not, for the test to
    // skip with.
    static std::string prepare();

    // Starts the intruder program (testsupport/programs/bus_intruder_main.cpp) as the account, with its
    // standard input open (the lock command holds its locks until it ends) and its output to read.
    static void startIntruder(QProcess& process, const QStringList& arguments);
    // Runs the intruder as the account to its end (killed after boundMs): its output lines.
    static QStringList runIntruder(const QStringList& arguments, int boundMs = 30000);
};

} // namespace testsupport
