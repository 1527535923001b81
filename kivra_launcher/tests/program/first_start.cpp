/*
 * Builds a throwaway installation and times a new user's first launcher start on the X display.
 * Installation copies the launcher, agent, main program and two resource packs into a temporary
 * folder. runFirstStart gives the launcher private user folders and polls the root window's
 * children until one owned by the launcher's pid is viewable and large enough. It then kills the
 * launcher and picks the newly appeared agent out of this process's children, read from /proc.
 * Call adoptOrphans first, so the detached agent is reparented here and endProcess/endChildren can
 * kill and reap it.
 */
#include "program/first_start.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace launcher_program {

namespace {

bool copyProgram(const QString& name, const QDir& folder)
{
    // QFile::copy does not overwrite, so each name can be copied only once into a fresh folder.
    return QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/") + name, folder.filePath(name));
}

// Windows come and go while they are looked at: a window gone meanwhile is no error worth ending for
// (Xlib's own handler would end the process).
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

// Whether a top-level window of the display that the process made is visible.
bool showsAWindow(Display* display, pid_t pid)
{
    // With only_if_exists set, the atom is not created: if no client has set _NET_WM_PID, no
    // window can match.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None)
        return false;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root window are examined.
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    bool shown = false;
    for (unsigned int i = 0; i < count && !shown; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* value = nullptr;
        // Asks for one 32-bit CARDINAL at offset 0; Xlib hands format-32 data back as unsigned
        // long, hence the cast below.
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                &items, &after, &value)
                == Success
            && value && items == 1 && format == 32) {
            // The 300 x 400 minimum keeps small windows, such as a message box, from counting as
            // the first window.
            XWindowAttributes attributes {};
            // A message box (no network) is no first window; the login window is 312 x 455.
            shown = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(value)) == pid
                && XGetWindowAttributes(display, children[i], &attributes)
                && attributes.map_state == IsViewable && attributes.width >= 300 && attributes.height >= 400;
        }
        // value is freed whether or not it matched; the loop stops at the first match.
        if (value)
            XFree(value);
    }
    if (children)
        XFree(children);
    return shown;
}

// Lists the processes whose parent pid, read from /proc/<pid>/stat, is this process.
std::vector<pid_t> children()
{
    std::vector<pid_t> found;
    const QString self = QString::number(getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, the fields after it do not.
        const QByteArray text = stat.readAll();
        // For "123 (a b) S 45 ...", skipping past ") " leaves fields[0] = "S" and fields[1] =
        // "45", the parent pid.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self.toLatin1())
            found.push_back(pid);
    }
    return found;
}

// Matches on the executable's path ending, so any kivra_agent counts, not only this
// installation's.
bool isAgent(pid_t pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))
        .endsWith(QStringLiteral("/kivra_agent"));
}

} // namespace

Installation::Installation()
{
    if (!dir_.isValid())
        return;
    const QDir folder(dir_.path());
    // The chain short-circuits; ok_ stays false at the first failed copy or mkpath.
    ok_ = copyProgram(QStringLiteral("kivra_launcher"), folder)
        && copyProgram(QStringLiteral("kivra_agent"), folder) && copyProgram(QStringLiteral("Kivra"), folder)
        && folder.mkpath(QStringLiteral("Resources"))
        && QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/Resources/sorbane.pak"),
            folder.filePath(QStringLiteral("Resources/sorbane.pak")))
        && QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/Resources/drivers.pak"),
            folder.filePath(QStringLiteral("Resources/drivers.pak")));
}

bool adoptOrphans()
{
    // Orphaned descendants are then reparented to this process, so waitpid can reap them.
    return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

void endProcess(pid_t pid)
{
    // Skips -1, FirstStart's "none" value; kill(-1) would signal every process it is allowed to.
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

void endChildren(const std::vector<pid_t>& spared)
{
    // Each child not listed in spared is killed and reaped, one after another.
    for (const pid_t pid : children()) {
        if (std::find(spared.begin(), spared.end(), pid) == spared.end())
            endProcess(pid);
    }
}

FirstStart runFirstStart(const Installation& installation, int boundMs)
{
    FirstStart start;
    // The user folders are removed when this function returns.
    QTemporaryDir user;
    Display* display = XOpenDisplay(nullptr);
    if (!user.isValid() || !display)
        return start;
    // Set before polling, so a window that vanishes mid-query does not end the test process.
    XSetErrorHandler(ignoreXErrors);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
        { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR" }) {
        const QString folder = user.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        // Owner-only access; XDG_RUNTIME_DIR must be owner-only for its users to accept it.
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QString::fromLatin1(name), folder);
    }
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    // Snapshot taken before the start, so the agent found afterwards is one this start made.
    const std::vector<pid_t> before = children();

    QProcess launcher;
    launcher.setProcessEnvironment(environment);
    launcher.setWorkingDirectory(installation.path());
    launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    launcher.start(installation.path() + QStringLiteral("/kivra_launcher"), QStringList());
    if (launcher.waitForStarted(boundMs)) {
        const pid_t pid = static_cast<pid_t>(launcher.processId());
        // Polling stops once a window shows, the bound passes, or the launcher exits.
        while (!start.shown && timer.elapsed() < boundMs && launcher.state() == QProcess::Running) {
            start.shown = showsAWindow(display, pid);
            if (!start.shown)
                QThread::msleep(20);
        }
        if (start.shown)
            start.windowMs = timer.elapsed();
    }
    XCloseDisplay(display);
    // The launcher is killed whatever happened; the detached agent survives it.
    launcher.kill();
    launcher.waitForFinished(10000);
    // If several new agents appear, the last one in /proc order is kept.
    for (const pid_t pid : children()) {
        if (std::find(before.begin(), before.end(), pid) == before.end() && isAgent(pid))
            start.agent = pid;
    }
    return start;
}

} // namespace launcher_program
