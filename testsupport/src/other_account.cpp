/*
 * Gives a test a second local account to run the bus intruder helper under. prepare takes the
 * first user and group id in a fixed range that neither the password nor the group database names,
 * and makes a home in /tmp owned by that id with config, data, cache, runtime and tmp folders. It
 * then checks the setup by having the intruder make a probe file there. startIntruder and
 * runIntruder launch the helper through setpriv as that id, with HOME, the XDG variables and
 * TMPDIR pointing into the home, which the destructor removes.
 */
#include "testsupport/other_account.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace testsupport {
namespace {

// Far above the ids Debian gives accounts and groups (up to 65533, and 65534 for nobody).
constexpr uid_t kFirstId = 2000000000;
// Ids kFirstId up to kFirstId + 999 are tried, so the search ends after at most 1000 lookups.
constexpr uid_t kIdsTried = 1000;

// The account's folders inside its home, by the variables that name them.
const std::pair<const char*, const char*> kFolders[]
    = { { "XDG_CONFIG_HOME", "config" }, { "XDG_DATA_HOME", "data" }, { "XDG_CACHE_HOME", "cache" },
          { "XDG_RUNTIME_DIR", "runtime" }, { "TMPDIR", "tmp" } };

// An id whose entry cannot be read counts as named: it may be someone's.
bool named(uid_t id)
{
    // The group lookup runs only when the account lookup succeeded and found nothing, so both
    // lookups can share this one 64 KiB buffer.
    std::vector<char> buffer(1 << 16);
    passwd account {};
    passwd* foundAccount = nullptr;
    group group {};
    ::group* foundGroup = nullptr;
    return ::getpwuid_r(id, &account, buffer.data(), buffer.size(), &foundAccount) != 0 || foundAccount
        || ::getgrgid_r(id, &group, buffer.data(), buffer.size(), &foundGroup) != 0 || foundGroup;
}

// The same for every OtherAccount of the process; 0 when none is free.
uid_t unusedId()
{
    // Searched once, on the first call, by static initialisation; later calls return the same id
    // without looking again.
    static const uid_t id = [] {
        for (uid_t candidate = kFirstId; candidate < kFirstId + kIdsTried; ++candidate) {
            if (!named(candidate))
                return candidate;
        }
        // 0 is root's id and lies outside the range, so it can mark that every candidate was
        // taken.
        return uid_t(0);
    }();
    return id;
}

std::string failed(const char* what, const QByteArray& path)
{
    // errno must still hold the failing call's code, giving text like "cannot make
    // /tmp/kivra-other-abc123: Permission denied".
    return std::string(what) + " " + path.toStdString() + ": " + std::strerror(errno);
}

} // namespace

OtherAccount::~OtherAccount()
{
    // Empty only when prepare never reached mkdtemp; once set, the home is removed even if prepare
    // failed after making it.
    if (!home_.isEmpty())
        QDir(home_).removeRecursively();
}

std::string OtherAccount::prepare()
{
    // Checked first: only root can give the home to another id and switch ids through setpriv.
    if (::geteuid() != 0)
        return "needs root to act as another local account (setpriv)";
    id_ = unusedId();
    if (id_ == 0)
        return "no user and group id is free";
    if (const std::string failure = makeHome(); !failure.empty())
        return failure;
    // The probe lies in the account's own tmp folder, which the account owns.
    const QString probe = QDir(home_).filePath(QStringLiteral("tmp/probe"));
    const QStringList made = runIntruder({ QStringLiteral("make"), probe });
    // The first output line must be the probe path followed by " made"; otherwise all output lines
    // are reported, including a "not started" line from runIntruder.
    if (made.value(0) != probe + QStringLiteral(" made"))
        return "cannot run the intruder as id " + std::to_string(id_) + ": " + made.join(' ').toStdString();
    return std::string();
}

// In /tmp: the test's own temporary folder is closed to other accounts.
std::string OtherAccount::makeHome()
{
    // mkdtemp replaces the six X's in place, which is why the pattern is a writable QByteArray.
    QByteArray path("/tmp/kivra-other-XXXXXX");
    if (!::mkdtemp(path.data()))
        return failed("cannot make", path);
    // Recorded before chown, so the destructor removes the folder even when giving it to the
    // account fails.
    home_ = QFile::decodeName(path);
    if (::chown(path.constData(), id_, id_) != 0)
        return failed("cannot give the account", path);
    for (const auto& folder : kFolders) {
        const QByteArray inside = path + '/' + folder.second;
        // Mode 0700 and the account as owner, so only that account and root can enter each folder.
        if (::mkdir(inside.constData(), 0700) != 0 || ::chown(inside.constData(), id_, id_) != 0)
            return failed("cannot give the account", inside);
    }
    return std::string();
}

void OtherAccount::startIntruder(QProcess& process, const QStringList& arguments) const
{
    // Unprepared, it would run as root.
    if (id_ == 0)
        return;
    // Starts from the test's environment and overrides only HOME and the five folder variables, so
    // the helper's files land in the account's home.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home_);
    for (const auto& folder : kFolders)
        environment.insert(
            QString::fromLatin1(folder.first), QDir(home_).filePath(QString::fromLatin1(folder.second)));
    process.setProcessEnvironment(environment);
    // Errors are kept apart from output, because runIntruder reads only standard output as reply
    // lines.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // setpriv sets the real and effective user and group ids to id_ and clears supplementary
    // groups before running the helper; the arguments follow "--" so setpriv does not take them as
    // its own options.
    process.start(QStringLiteral("setpriv"),
        QStringList { QStringLiteral("--reuid=%1").arg(id_), QStringLiteral("--regid=%1").arg(id_),
            QStringLiteral("--clear-groups"), QStringLiteral("--"),
            QStringLiteral(TESTSUPPORT_BIN_DIR "/testsupport_bus_intruder") }
            + arguments);
}

QStringList OtherAccount::runIntruder(const QStringList& arguments, int boundMs) const
{
    QProcess process;
    startIntruder(process, arguments);
    // A failed start yields a single line beginning "not started: ", which prepare's check does
    // not accept.
    if (!process.waitForStarted(60000))
        return { QStringLiteral("not started: ") + process.errorString() };
    // Closing the write channel gives the helper end of file if it reads its input.
    process.closeWriteChannel();
    // Past boundMs the helper is killed and reaped, and whatever it printed before that is still
    // returned.
    if (!process.waitForFinished(boundMs)) {
        process.kill();
        process.waitForFinished(60000);
    }
    QStringList lines;
    // Blank lines, including the one after a final newline, are dropped: "a made\n" yields the
    // single line "a made".
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    }
    return lines;
}

} // namespace testsupport
